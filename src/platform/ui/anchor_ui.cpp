// placeholder so the library has a source until its layer lands
namespace osl { int uiAnchor() { return 0; } }
