#pragma once
// Jet text semantics shared by the collation, the Like function and the recordsets.

#include <QChar>
#include <QStringView>
#include <cstdint>
#include <vector>

struct sqlite3;

namespace dao::jet {

// The case folding of ASCII and the Russian block (Ѐ..я, ѐ..џ), as QChar::toCaseFolded gives it but
// without its tables; -1 for any other character.
constexpr int QuickFold(char32_t c)
{
    if (c < 0x80)
        return int(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    if (c >= 0x0400 && c <= 0x045F)
        return int(c < 0x0410 ? c + 0x50 : c < 0x0430 ? c + 0x20 : c);
    return -1;
}
// QuickFold, or the full tables where it has no answer.
inline char32_t FoldChar(char32_t c)
{
    const int quick = QuickFold(c);
    return quick >= 0 ? char32_t(quick) : QChar::toCaseFolded(c);
}

// A text whose equality is Jet's text equality (the letters folded as the collation folds them).
QString FoldKey(QStringView s);

// Compares two UTF-8 texts as the JETNOCASE collation does (<0, 0, >0).
int CompareUtf8(const unsigned char* a, int na, const unsigned char* b, int nb);
int CompareUtf16(QStringView a, QStringView b);
// The weights of a UTF-8 text, appended: two texts compare as CompareUtf8 compares them when their
// weights are compared one by one, a text that is the start of the other first. For sorting many
// rows: the text is decoded once, not at every comparison.
void AppendWeights(const unsigned char* s, int n, std::vector<uint32_t>& out);

// A Like pattern parsed once and matched many times.
class LikePattern {
public:
    explicit LikePattern(QStringView pattern);
    bool Match(QStringView value) const;

private:
    struct Elem {
        enum Kind : uint8_t { Lit, Any, Digit, Star, Class } kind;
        bool negate = false;
        uint32_t weight = 0;           // Lit
        std::vector<std::pair<uint32_t, uint32_t>> ranges; // Class: weight ranges (inclusive)
    };
    bool matchOne(const Elem& e, char32_t c) const;
    std::vector<Elem> m_elems;
};

// Registers JETNOCASE, the Like override and the Jet functions on a connection.
void RegisterFunctions(sqlite3* db);

} // namespace dao::jet
