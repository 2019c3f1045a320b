#pragma once
// The rights mask of a login: what each bit lets its holder do, the mask of each role group, and the
// questions the windows and the database's rules ask of a mask. The mask is fixed at login: -1 for
// administrators (every bit), the mask of the first role group of the role account, 0 without one.
// Some questions test bits, some compare the whole mask with a role's: each keeps its own meaning.

namespace rights {

// ---- the bits
constexpr int kSignDeveloped = 1 << 0;  // signs "Разработал"
constexpr int kSignChecked = 1 << 1;    // signs "Проверил"
constexpr int kSignApproved = 1 << 2;   // signs "Утвердил"
constexpr int kOwnClasses = 1 << 3;     // classes of own items and of the mechanical purchased components
constexpr int kPkirClasses = 1 << 4;    // classes of the electronics purchased components
constexpr int kExtIDPrices = 1 << 5;    // prices of external codes are shown
constexpr int kOwnItems = 1 << 6;       // catalogue of assemblies, parts and PKIK; assemblies' lists
constexpr int kPkirItems = 1 << 7;      // catalogue of PKIR
constexpr int kMaterials = 1 << 8;      // catalogue and classes of materials; parts' materials
constexpr int kSpecs = 1 << 9;          // documents, specifications' upload and editing, kits, notice numbers
constexpr int kManufacturers = 1 << 10; // the manufacturers' catalogue
constexpr int kSuppliers = 1 << 11;     // the suppliers' catalogue
constexpr int kD28K = 1 << 12;          // replacement table of PKIK (normal view)
constexpr int kD28R = 1 << 13;          // replacement table of PKIR (normal view)
constexpr int kD28M = 1 << 14;          // replacement table of materials (normal view)
constexpr int kD28Supp = 1 << 15;       // replacement table's supplier view
constexpr int kSignBits = kSignDeveloped | kSignChecked | kSignApproved;

// ---- the masks
constexpr int kAdmins = -1;
constexpr int kKonstr = kSignDeveloped | kOwnClasses | kOwnItems | kMaterials | kSpecs | kManufacturers | kD28K | kD28M;
constexpr int kAdvKonstr = kKonstr | kSignChecked;
constexpr int kRadist = kPkirClasses | kPkirItems | kSpecs | kManufacturers | kD28R;
constexpr int kBuyer = kExtIDPrices | kSuppliers | kD28Supp;
constexpr int kChief = kSignApproved | kExtIDPrices;
constexpr int kTechnolog = kMaterials | kManufacturers | kD28M;

// The role groups of the workgroup and their masks, in the order the tools create them.
struct Role {
    const char* group;
    int mask;
};
inline constexpr Role kRoles[] = {{"Konstr", kKonstr}, {"AdvKonstr", kAdvKonstr}, {"Radist", kRadist},
                                  {"Buyer", kBuyer},   {"Chief", kChief},         {"Technolog", kTechnolog}};

// ---- the questions
// Any of the bits.
constexpr bool Has(int mask, int bits) { return (mask & bits) != 0; }
// Any right at all (the drag-and-drop tracker is installed only then).
constexpr bool HasAnyRight(int mask) { return mask != 0; }
constexpr bool IsAdmin(int mask) { return mask == kAdmins; }
// Exactly the technologists' group (an administrator is not).
constexpr bool IsTechnolog(int mask) { return mask == kTechnolog; }
// Any bit of the technologists' mask: the technology menu, densities, parts' materials elsewhere.
constexpr bool HasTechnologBit(int mask) { return Has(mask, kTechnolog); }
// Any bit of the designers' mask: the catalogue commands of the lists' context menu.
constexpr bool HasKonstrBit(int mask) { return Has(mask, kKonstr); }
// Technological data and the external codes' table: administrators and technologists.
constexpr bool EditsTechData(int mask) { return IsAdmin(mask) || IsTechnolog(mask); }
// The analogs of a component: advanced designers, technologists and administrators.
constexpr bool HasAnalogRight(int mask) { return mask == kAdvKonstr || IsTechnolog(mask) || IsAdmin(mask); }
// Specifications' editing in the lists, uploads, kits, drops, change notice numbers.
constexpr bool EditsSpecs(int mask) { return Has(mask, kSpecs); }
// Any signature.
constexpr bool SignsAny(int mask) { return Has(mask, kSignBits); }
// A specification's lines written by the editor: an assembly's by the assemblies' list bit or the
// specifications' bit; a part's materials by the materials' bit, the technologists' or the
// specifications' bit.
constexpr bool EditsAssmLines(int mask) { return Has(mask, kOwnItems | kSpecs); }
constexpr bool EditsPartLines(int mask) { return Has(mask, kMaterials | kSpecs | kTechnolog); }
// The replacement table of a component type (3 PKIK, 4 PKIR, else materials), or its supplier view.
constexpr int D28Bit(int type, bool suppView = false)
{
    return suppView ? kD28Supp : type == 3 ? kD28K : type == 4 ? kD28R : kD28M;
}

} // namespace rights
