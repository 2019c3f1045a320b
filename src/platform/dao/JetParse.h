#pragma once
// The tokens of a Jet SQL text and the parsing the translation's two dialects share; the server's
// output (its names, parameters, order and locking) is written apart from the SQLite one.

#include "platform/dao/JetSql.h"

#include <QString>
#include <utility>
#include <vector>

namespace dao::jet::parse {

enum class T { Ws, Ident, QIdent, Str, Num, Param, Punct };

struct Tok {
    T t;
    QString s; // Ident/Num/Punct/Ws: the text; QIdent: the name; Str: the value
};

struct Toks {
    std::vector<Tok>& v;
    int next(int i) const
    {
        for (++i; i < int(v.size()); ++i)
            if (v[i].t != T::Ws)
                return i;
        return int(v.size());
    }
    int prev(int i) const
    {
        for (--i; i >= 0; --i)
            if (v[i].t != T::Ws)
                return i;
        return -1;
    }
    const Tok* at(int i) const { return i >= 0 && i < int(v.size()) ? &v[i] : nullptr; }
};

struct Source {
    QString alias; // as written, or the table name
    QString table; // empty for a sub-query
    const TableDef* def = nullptr;
    bool quotedAlias = false;
    bool nullable = false; // on the nullable side of an outer join
};

bool isKw(const Tok& t, const char* kw);
bool isP(const Tok& t, const char* p);
bool isName(const Tok& t);
bool isClauseKw(const Tok& t);
bool isJoinKw(const Tok& t);
int matchingParen(const std::vector<Tok>& v, int open);
std::vector<Source> parseSources(std::vector<Tok>& v, int from, int end, const SchemaLookup& schema, bool* full = nullptr);
bool columnRef(const std::vector<Tok>& v, int a, int b, QString& qual, QString& col);
bool resolveColumn(const std::vector<Source>& src, const QString& qual, const QString& col, const Source*& s, const ColumnDef*& c);
std::vector<std::pair<int, int>> splitList(const std::vector<Tok>& v, int from, int to);
QString quoteName(const QString& n);
// A text literal in SQL: quoted, its quotes doubled.
QString quoteText(const QString& x);
// The divisor of each "/", "\\" and Mod through jet_divisor, which refuses a zero (the file's engine).
void wrapDivisors(std::vector<Tok>& v);
// The divisor of each "/" as a real number, so that whole numbers divide as Jet divides them.
void realDivisors(std::vector<Tok>& v, bool server);

// The server's output.
void addKeyTieBreak(std::vector<Tok>& v, int first, int fromAt, int fromEnd, const SchemaLookup& schema);
bool clientOrder(std::vector<Tok>& v, int first, int fromAt, int fromEnd, const SchemaLookup& schema, Translation& tr);
QString emitPostgres(const std::vector<Tok>& v);
void orderByColumns(std::vector<Tok>& v, int first, int fromAt, int fromEnd, const SchemaLookup& schema, const Translation& tr, bool ci);
void toPostgres(std::vector<Tok>& v);

} // namespace dao::jet::parse
