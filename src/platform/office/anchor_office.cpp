// placeholder so the library has a source until its layer lands
namespace osl { int officeAnchor() { return 0; } }
