// The divisors of a statement for the file's engine, which divides by zero to Null.
#include "platform/dao/JetParse.h"

#include <functional>

namespace dao::jet::parse {

// The file's engine divides by zero to Null, Jet (and the server) refuse it: the divisor of "/", "\\"
// and Mod goes through jet_divisor, which refuses a zero. The divisor is the operand that follows: a
// value, a name (with its table), a call or a parenthesis, with its sign and powers.
void wrapDivisors(std::vector<Tok>& v)
{
    Toks tk{v};
    auto matching = [&](int open) {
        const int k = matchingParen(v, open);
        return k < int(v.size()) ? k : -1;
    };
    // the last token of the operand that starts at j, or -1
    std::function<int(int)> operandEnd = [&](int j) -> int {
        if (j >= int(v.size()))
            return -1;
        if (isP(v[j], "-") || isP(v[j], "+"))
            return operandEnd(tk.next(j));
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
            const int e = operandEnd(tk.next(p));
            return e < 0 ? end : e;
        }
        return end;
    };
    for (int i = 0; i < int(v.size()); ++i) {
        const bool div = (v[i].t == T::Punct && (v[i].s == u"/" || v[i].s == u"\\"))
                         || (v[i].t == T::Ident && v[i].s.compare(QLatin1String("mod"), Qt::CaseInsensitive) == 0
                             && !(tk.at(tk.prev(i)) && isP(*tk.at(tk.prev(i)), ".")));
        if (!div)
            continue;
        const int from = tk.next(i);
        const int end = operandEnd(from);
        if (end < 0 || (end == from && v[from].t == T::Num && v[from].s.toDouble() != 0))
            continue; // a number written in the statement that is not zero needs no check
        v.insert(v.begin() + end + 1, Tok{T::Punct, QStringLiteral(")")});
        v.insert(v.begin() + from, Tok{T::Punct, QStringLiteral("(")});
        v.insert(v.begin() + from, Tok{T::Ident, QStringLiteral("jet_divisor")});
        v.insert(v.begin() + from, Tok{T::Ws, QStringLiteral(" ")});
    }
}

} // namespace dao::jet::parse
