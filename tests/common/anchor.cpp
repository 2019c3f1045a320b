// keeps the library non-empty
namespace osl { int testCommonAnchor() { return 0; } }
