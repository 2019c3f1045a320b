// placeholder so the library has a source until its layer lands
namespace osl { int daoAnchor() { return 0; } }
