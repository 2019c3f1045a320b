// The divisors of a statement: checked for zero on the file's engine, made real for "/" on both.
#include "platform/dao/JetParse.h"

namespace dao::jet::parse {

namespace {

// The last token of the operand that starts at j (a value, a name with its table, a call or a
// parenthesis, with its sign and powers), or -1.
int operandEnd(std::vector<Tok>& v, int j)
{
    Toks tk{v};
    auto matching = [&](int open) {
        const int k = matchingParen(v, open);
        return k < int(v.size()) ? k : -1;
    };
    if (j >= int(v.size()))
        return -1;
    if (isP(v[j], "-") || isP(v[j], "+"))
        return operandEnd(v, tk.next(j));
    int end = -1;
    if (isP(v[j], "(")) {
        end = matching(j);
    } else if (v[j].t == T::Num || v[j].t == T::Str || v[j].t == T::Param) {
        end = j;
    } else if (v[j].t == T::Ident || v[j].t == T::QIdent) {
        end = j;
        for (int n = tk.next(end); n < int(v.size()) && isP(v[n], ".");) {
            const int m = tk.next(n);
            if (m >= int(v.size()) || (v[m].t != T::Ident && v[m].t != T::QIdent))
                break;
            end = m;
            n = tk.next(end);
        }
        const int n = tk.next(end);
        if (n < int(v.size()) && isP(v[n], "("))
            end = matching(n);
    }
    if (end < 0)
        return -1;
    const int p = tk.next(end);
    if (p < int(v.size()) && isP(v[p], "^")) {
        const int e = operandEnd(v, tk.next(p));
        return e < 0 ? end : e;
    }
    return end;
}

// Each division sign that `isDivision` picks, with its divisor's first and last tokens; the visitor
// may insert tokens around the divisor, whose own divisions are visited next.
template <typename Pick, typename Visit>
void eachDivisor(std::vector<Tok>& v, Pick isDivision, Visit visit)
{
    Toks tk{v};
    for (int i = 0; i < int(v.size()); ++i) {
        if (!isDivision(i))
            continue;
        const int from = tk.next(i);
        const int end = operandEnd(v, from);
        if (end >= 0)
            visit(from, end);
    }
}

} // namespace

// The file's engine divides by zero to Null, Jet (and the server) refuse it: the divisor of "/", "\\"
// and Mod goes through jet_divisor, which refuses a zero.
void wrapDivisors(std::vector<Tok>& v)
{
    Toks tk{v};
    auto division = [&](int i) {
        return (v[i].t == T::Punct && (v[i].s == u"/" || v[i].s == u"\\"))
               || (v[i].t == T::Ident && v[i].s.compare(QLatin1String("mod"), Qt::CaseInsensitive) == 0
                   && !(tk.at(tk.prev(i)) && isP(*tk.at(tk.prev(i)), ".")));
    };
    eachDivisor(v, division, [&](int from, int end) {
        if (end == from && v[from].t == T::Num && v[from].s.toDouble() != 0)
            return; // a number written in the statement that is not zero needs no check
        v.insert(v.begin() + end + 1, Tok{T::Punct, QStringLiteral(")")});
        v.insert(v.begin() + from, Tok{T::Punct, QStringLiteral("(")});
        v.insert(v.begin() + from, Tok{T::Ident, QStringLiteral("jet_divisor")});
        v.insert(v.begin() + from, Tok{T::Ws, QStringLiteral(" ")});
    });
}

// Jet's "/" divides as floating point, 3/2 being 1.5, where both engines divide two whole numbers to
// a whole one. A real divisor is enough: "/" takes the single operand after it, and whatever stands
// before it is then divided by a real number.
void realDivisors(std::vector<Tok>& v, bool server)
{
    eachDivisor(v, [&](int i) { return isP(v[i], "/"); }, [&](int from, int end) {
        if (end == from && v[from].t == T::Num) {
            if (!v[from].s.contains(u'.') && !v[from].s.contains(u'e', Qt::CaseInsensitive))
                v[from].s += QStringLiteral(".0");
            return;
        }
        v.insert(v.begin() + end + 1, Tok{T::Punct, QStringLiteral(")")});
        v.insert(v.begin() + end + 1, Tok{T::Ident, server ? QStringLiteral("double precision") : QStringLiteral("REAL")});
        v.insert(v.begin() + end + 1, Tok{T::Ws, QStringLiteral(" ")});
        v.insert(v.begin() + end + 1, Tok{T::Ident, QStringLiteral("AS")});
        v.insert(v.begin() + end + 1, Tok{T::Ws, QStringLiteral(" ")});
        v.insert(v.begin() + from, Tok{T::Punct, QStringLiteral("(")});
        v.insert(v.begin() + from, Tok{T::Ident, QStringLiteral("CAST")});
    });
}

} // namespace dao::jet::parse
