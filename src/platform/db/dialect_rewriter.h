#pragma once
// The statement rewriter's own parts, shared by its files (dialect.cpp,
// dialect_typed.cpp, dialect_definitions.cpp) and by nothing outside
// platform/db: the tokenizer, the edits and the rewriter's declaration.

#include "platform/db/dialect.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect_datetime.h"
#include "platform/db/recordset.h"
#include <QHash>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace db::dialect::rewriter {


// ---------------------------------------------------------------- tokens

enum class TokType : std::uint8_t {
  Word,    // bare name or keyword
  QIdent,  // [name] or (SQL Server) "name"
  Str,     // 'text'
  JetStr,  // (Jet) "text"
  Num,
  Date,    // #...#
  Op,      // punctuation and operators
};

// Keywords the rewriter looks at (case-insensitive, ASCII).
enum Kw : std::uint8_t {
  kNone,
  // statement and clause words
  kSelect, kTop, kDistinct, kDistinctRow, kAll, kAs, kFrom, kWhere, kAnd, kOr, kNot, kIs, kIn,
  kLike, kBetween, kEscape, kThen, kElse, kWhen, kEnd, kCase, kOn, kSet, kValues, kOrder, kGroup,
  kBy, kHaving, kJoin, kInner, kOuter, kCross, kLimit, kOffset, kInto, kExists, kAsc, kDesc,
  kGlob, kUnion, kExcept, kIntersect, kWith, kDelete, kUpdate, kInsert, kPercent, kNull,
  kLeft, kRight,
  // functions
  kCast, kConvert, kGetdate, kNow, kCdate, kFormat, kSum, kAvg, kMin, kMax, kIsnull, kCoalesce, kIfnull,
  kAbs,
  // types
  kChar, kNchar, kVarchar, kNvarchar, kMoney, kSmallmoney, kDatetime, kSmalldatetime,
  // table hints
  kHint,
};

struct KwEntry {
  const char* name;
  Kw kw;
};

constexpr KwEntry kKeywords[] = {
    {"select", kSelect}, {"top", kTop}, {"distinct", kDistinct}, {"distinctrow", kDistinctRow},
    {"all", kAll}, {"as", kAs}, {"from", kFrom}, {"where", kWhere}, {"and", kAnd}, {"or", kOr},
    {"not", kNot}, {"is", kIs}, {"in", kIn}, {"like", kLike}, {"between", kBetween},
    {"escape", kEscape}, {"then", kThen}, {"else", kElse}, {"when", kWhen}, {"end", kEnd},
    {"case", kCase}, {"on", kOn}, {"set", kSet}, {"values", kValues}, {"order", kOrder},
    {"group", kGroup}, {"by", kBy}, {"having", kHaving}, {"join", kJoin}, {"inner", kInner},
    {"outer", kOuter}, {"cross", kCross}, {"limit", kLimit}, {"offset", kOffset},
    {"into", kInto}, {"exists", kExists}, {"asc", kAsc}, {"desc", kDesc}, {"glob", kGlob},
    {"union", kUnion}, {"except", kExcept}, {"intersect", kIntersect}, {"with", kWith},
    {"delete", kDelete}, {"update", kUpdate}, {"insert", kInsert}, {"percent", kPercent},
    {"null", kNull}, {"left", kLeft}, {"right", kRight}, {"cast", kCast},
    {"convert", kConvert}, {"getdate", kGetdate}, {"now", kNow}, {"cdate", kCdate},
    {"format", kFormat}, {"sum", kSum}, {"avg", kAvg}, {"min", kMin}, {"max", kMax},
    {"isnull", kIsnull}, {"coalesce", kCoalesce}, {"ifnull", kIfnull}, {"abs", kAbs}, {"char", kChar}, {"nchar", kNchar}, {"varchar", kVarchar},
    {"nvarchar", kNvarchar}, {"money", kMoney}, {"smallmoney", kSmallmoney},
    {"datetime", kDatetime}, {"smalldatetime", kSmalldatetime}, {"nolock", kHint},
    {"updlock", kHint}, {"rowlock", kHint}, {"holdlock", kHint}, {"readuncommitted", kHint},
    {"readcommitted", kHint}, {"repeatableread", kHint}, {"serializable", kHint},
    {"tablock", kHint}, {"tablockx", kHint}, {"paglock", kHint}, {"xlock", kHint},
    {"readpast", kHint}, {"nowait", kHint},
};

constexpr int kMaxKeywordLength = 15;

// The keywords grouped by length and first letter, so that a word is compared
// with the one or two keywords that can match it.
struct KeywordIndex {
  std::vector<const KwEntry*> byShape[kMaxKeywordLength + 1][26];
  KeywordIndex() {
    for (const KwEntry& e : kKeywords) byShape[std::strlen(e.name)][e.name[0] - 'a'].push_back(&e);
  }
};

inline Kw LookupKeyword(const QChar* s, int n) {
  if (n < 2 || n > kMaxKeywordLength) return kNone;
  char buf[kMaxKeywordLength + 1];
  for (int i = 0; i < n; ++i) {
    const char16_t c = s[i].unicode();
    if (c >= 0x80) return kNone;
    buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
  }
  if (buf[0] < 'a' || buf[0] > 'z') return kNone;
  static const KeywordIndex index;
  for (const KwEntry* e : index.byShape[n][buf[0] - 'a']) {
    if (std::memcmp(e->name, buf, static_cast<std::size_t>(n)) == 0) return e->kw;
  }
  return kNone;
}

// Words that end an operand: clause words and operators spelt as words.
inline bool IsBoundaryKeyword(Kw k) {
  switch (k) {
    case kNone: case kNull: case kCast: case kConvert: case kGetdate: case kNow: case kCdate:
    case kFormat: case kSum: case kAvg: case kMin: case kMax: case kIsnull: case kCoalesce:
    case kIfnull: case kAbs: case kChar: case kNchar: case kVarchar: case kNvarchar: case kMoney:
    case kSmallmoney: case kDatetime: case kSmalldatetime: case kHint:
    // Not words of SQLite: TOP n is taken out before anything looks at it, and
    // a column may carry such a name.
    case kTop: case kPercent:
      return false;
    default:
      return true;
  }
}

// Boundary words that may begin an operand (so they can follow an operator).
inline bool CanStartOperand(Kw k) {
  return k == kNot || k == kExists || k == kCase || k == kSelect || k == kLeft || k == kRight ||
         k == kDistinct || k == kAll;
}

enum TokFlags : std::uint8_t {
  kFoldWidth = 1,   // the word holds full-width letters, digits or low lines
  kDead = 2,        // removed by an edit (not looked at by later passes)
  kPlusDone = 4,    // a '+' already placed in a concatenation-or-sum chain
};

// Operators by what they do to the operands around them.
enum OpClass : std::uint8_t { kOpOther, kOpComparison, kOpArith, kOpBitwise };

struct Tok {
  // Left unset: the list of tokens is sized before the tokenizer writes them.
  Tok() {}
  Tok(int start, int length, TokType t)
      : pos(start), len(length), match(-1), type(t), kw(kNone), flags(0), opClass(kOpOther) {}

  int pos;
  int len;
  int match;  // index of the matching parenthesis, -1 otherwise
  TokType type;
  Kw kw;
  std::uint8_t flags;
  OpClass opClass;
};

// Character classes of ASCII for the tokenizer.
enum CharClass : std::uint8_t { kCcWordStart = 1, kCcWordPart = 2, kCcSpace = 4 };

struct CharClasses {
  std::uint8_t c[128] = {};
  constexpr CharClasses() {
    for (int i = 'A'; i <= 'Z'; ++i) c[i] = kCcWordStart | kCcWordPart;
    for (int i = 'a'; i <= 'z'; ++i) c[i] = kCcWordStart | kCcWordPart;
    for (int i = '0'; i <= '9'; ++i) c[i] = kCcWordPart;
    c['_'] = c['@'] = kCcWordStart | kCcWordPart;
    c['$'] = kCcWordPart;
    for (char sp : {' ', '\t', '\r', '\n', '\f', '\v'}) c[static_cast<int>(sp)] = kCcSpace;
  }
};
constexpr CharClasses kCharClasses;

[[noreturn]] inline void SyntaxError(const QString& near) {
  throw DbError(kGeneralFailure,
                QStringLiteral("'%1' 付近に不適切な構文があります。").arg(near));
}

[[noreturn]] inline void UnclosedError(const QString& rest) {
  throw DbError(kGeneralFailure,
                QStringLiteral("文字列 '%1' の後に閉じられていない引用符があります。").arg(rest));
}

class Tokenizer {
 public:
  Tokenizer(const QString& sql, bool jet, std::vector<Tok>& out, std::vector<int>& parens)
      : s_(sql), jet_(jet), out_(out), parens_(parens) {}

  // What the later passes look for, noted on the way.
  bool sawTop = false;
  bool sawPlus = false;
  // What the typed pass looks at: comparisons and texts (a date-time column
  // against a text), arithmetic and aggregates (money), CAST and convert
  // (the type of a result column).
  bool sawComparison = false;
  bool sawText = false;
  bool sawArith = false;
  bool sawAggregate = false;
  bool sawCast = false;
  bool sawCase = false;
  // A number with more than four decimals (or an exponent): written into a
  // money column it is rounded.
  bool sawLongNumber = false;
  // What may take a money value without arithmetic: a function of the
  // keywords' (a name's call is seen by the main pass), an operator that is
  // neither arithmetic nor a comparison (|| & | << >> ~), LIKE or GLOB.
  bool sawOther = false;
  // UNION, EXCEPT or INTERSECT: a query's column takes its kind from all
  // its members.
  bool sawCompound = false;

  void Run() {
    const QChar* d = s_.constData();
    const int n = static_cast<int>(s_.size());
    // Every token takes at least one character: the list is sized once and
    // the tokens are written in place.
    out_.resize(static_cast<std::size_t>(n));
    count_ = 0;
    int i = 0;
    while (i < n) {
      const char16_t c = d[i].unicode();
      // Every character outside ASCII begins (and continues) a name.
      const std::uint8_t cls = c < 0x80 ? kCharClasses.c[c] : static_cast<std::uint8_t>(kCcWordStart);
      if (cls & kCcSpace) {
        ++i;
        continue;
      }
      const int start = i;
      if (cls & kCcWordStart) {
        bool ascii = c < 0x80;
        std::uint8_t flags = IsFullWidthFoldable(c) ? kFoldWidth : 0;
        for (++i; i < n; ++i) {
          const char16_t w = d[i].unicode();
          if (w < 0x80) {
            if (!(kCharClasses.c[w] & kCcWordPart) && (jet_ || w != u'#')) break;
          } else {
            ascii = false;
            if (IsFullWidthFoldable(w)) flags |= kFoldWidth;
          }
        }
        Tok& t = Push(start, i, TokType::Word);
        t.flags = flags;
        if (ascii) {
          t.kw = LookupKeyword(d + start, i - start);
          sawTop = sawTop || t.kw == kTop;
          sawAggregate = sawAggregate || t.kw == kSum || t.kw == kAvg || t.kw == kMin || t.kw == kMax;
          sawCast = sawCast || t.kw == kCast || t.kw == kConvert;
          sawCase = sawCase || t.kw == kCase;
          sawComparison = sawComparison || t.kw == kBetween || t.kw == kIn;
          sawCompound = sawCompound || t.kw == kUnion || t.kw == kExcept || t.kw == kIntersect;
          sawOther = sawOther || t.kw == kLike || t.kw == kGlob || t.kw == kIsnull || t.kw == kCoalesce ||
                     t.kw == kIfnull || t.kw == kAbs || t.kw == kFormat || t.kw == kLeft || t.kw == kRight;
        }
        continue;
      }
      if (c == '-' && i + 1 < n && d[i + 1] == u'-') {
        while (i < n && d[i] != u'\n') ++i;
        continue;
      }
      if (c == '/' && i + 1 < n && d[i + 1] == u'*') {
        const int end = static_cast<int>(s_.indexOf(QLatin1String("*/"), i + 2));
        if (end < 0) SyntaxError(s_.mid(i, 20));
        i = end + 2;
        continue;
      }
      if (c == '\'') {
        i = SkipQuoted(d, n, i, u'\'');
        Push(start, i, TokType::Str);
        sawText = true;
      } else if (c == '"') {
        i = SkipQuoted(d, n, i, u'"');
        Push(start, i, jet_ ? TokType::JetStr : TokType::QIdent);
        sawText = sawText || jet_;
      } else if (c == '[') {
        i = SkipQuoted(d, n, i, u']');
        Push(start, i, TokType::QIdent);
      } else if (c == '#' && (jet_ || (i + 1 < n && d[i + 1].unicode() >= '0' && d[i + 1].unicode() <= '9'))) {
        const int end = static_cast<int>(s_.indexOf(QLatin1Char('#'), i + 1));
        if (end < 0) SyntaxError(s_.mid(i, 20));
        i = end + 1;
        Push(start, i, TokType::Date);
      } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < n && d[i + 1].isDigit())) {
        i = SkipNumber(d, n, i);
        Push(start, i, TokType::Num);
        if (!sawLongNumber) {
          for (int p = start; p < i; ++p) {
            if (d[p] == u'e' || d[p] == u'E' || (d[p] == u'.' && i - p > 5)) sawLongNumber = true;
          }
        }
      } else {
        i += OperatorLength(d, n, i);
        Tok& op = Push(start, i, TokType::Op);
        op.opClass = ClassOf(d + start, i - start);
        sawComparison = sawComparison || op.opClass == kOpComparison;
        sawOther = sawOther || op.opClass == kOpBitwise || (i - start == 2 && c == '|') || c == '~';
        if (i - start == 1) MatchParenthesis(c);
      }
    }
    out_.resize(static_cast<std::size_t>(count_));
    if (!parens_.empty()) SyntaxError(QStringLiteral("("));
  }

 private:
  int SkipQuoted(const QChar* d, int n, int i, char16_t close) {
    const int start = i++;
    while (i < n) {
      if (d[i].unicode() == close) {
        if (i + 1 < n && d[i + 1].unicode() == close) {
          i += 2;
          continue;
        }
        return i + 1;
      }
      ++i;
    }
    UnclosedError(s_.mid(start + 1, 40));
  }

  static int SkipNumber(const QChar* d, int n, int i) {
    if (d[i] == u'0' && i + 1 < n && (d[i + 1] == u'x' || d[i + 1] == u'X')) {
      i += 2;
      while (i < n && std::isxdigit(static_cast<unsigned char>(d[i].toLatin1()))) ++i;
      return i;
    }
    while (i < n && d[i].unicode() >= '0' && d[i].unicode() <= '9') ++i;
    if (i < n && d[i] == u'.') {
      ++i;
      while (i < n && d[i].unicode() >= '0' && d[i].unicode() <= '9') ++i;
    }
    if (i < n && (d[i] == u'e' || d[i] == u'E')) {
      int j = i + 1;
      if (j < n && (d[j] == u'+' || d[j] == u'-')) ++j;
      if (j < n && d[j].unicode() >= '0' && d[j].unicode() <= '9') {
        i = j;
        while (i < n && d[i].unicode() >= '0' && d[i].unicode() <= '9') ++i;
      }
    }
    return i;
  }

  static int OperatorLength(const QChar* d, int n, int i) {
    if (i + 1 < n) {
      const char16_t a = d[i].unicode(), b = d[i + 1].unicode();
      if ((a == '<' && (b == '>' || b == '=' || b == '<')) || (a == '>' && (b == '=' || b == '>')) ||
          (a == '!' && (b == '=' || b == '<' || b == '>')) || (a == '=' && b == '=') ||
          (a == '|' && b == '|'))
        return 2;
    }
    return 1;
  }

  static OpClass ClassOf(const QChar* d, int len) {
    const char16_t a = d[0].unicode();
    if (len == 2) {
      const char16_t b = d[1].unicode();
      if (a == '|' && b == '|') return kOpArith;
      if ((a == '<' && b == '<') || (a == '>' && b == '>')) return kOpBitwise;
      return kOpComparison;  // <> <= >= != !< !> ==
    }
    switch (a) {
      case '=': case '<': case '>': return kOpComparison;
      case '+': case '-': case '*': case '/': case '%': return kOpArith;
      case '&': case '|': return kOpBitwise;
      default: return kOpOther;
    }
  }

  Tok& Push(int start, int end, TokType type) {
    Tok& t = out_[static_cast<std::size_t>(count_++)];
    t = Tok(start, end - start, type);
    return t;
  }

  void MatchParenthesis(char16_t c) {
    const int here = count_ - 1;
    if (c == '(') {
      parens_.push_back(here);
    } else if (c == ')') {
      if (parens_.empty()) SyntaxError(QStringLiteral(")"));
      out_[here].match = parens_.back();
      out_[parens_.back()].match = here;
      parens_.pop_back();
    } else if (c == '+') {
      sawPlus = true;
      sawArith = true;
    } else if (c == '-' || c == '*' || c == '/' || c == '%') {
      sawArith = true;
    }
  }

  const QString& s_;
  bool jet_;
  std::vector<Tok>& out_;
  std::vector<int>& parens_;
  int count_ = 0;  // tokens written to out_
};

// ---------------------------------------------------------------- edits

// Order of edits that fall on the same token: text that closes the expression
// before the token first, then chain closings, then LIMIT, then text that
// opens the token's expression, then the replacement of the token itself.
enum EditKind : std::uint8_t {
  kAttachAfter = 0,
  kChainClose = 1,
  kLimitClause = 2,
  kInsertBefore = 3,
  kReplace = 4,
};

struct Edit {
  int from;
  int to;  // exclusive; from == to for insertions
  EditKind kind;
  int seq;  // order of recording, among edits of the same place and kind
  QString text;
};

constexpr QLatin1String kCollateSuffix(" COLLATE DT");

// A few token tests of the rewriter are kept inline in an optimized build.
// Without optimization each inlined copy would take its own room on the
// stack of the recursive passes (deep nesting would overflow it).
#if defined(__OPTIMIZE__)
#define TP_TOKEN_TEST [[gnu::always_inline]]
#else
#define TP_TOKEN_TEST
#endif

// Working storage of a thread, reused from statement to statement so that
// the lists stop allocating once they have grown to the statements in use.
struct Scratch {
  std::vector<Tok> toks;
  std::vector<Edit> edits;
  std::vector<int> stack;
  std::vector<int> plusAt;
  std::vector<int> levelOf;
  std::vector<std::uint8_t> memo;
};

class Rewriter {
 public:
  Rewriter(const QString& sql, Dialect dialect, Scratch& scratch, Schema* schema, std::vector<ResultItem>* items)
      : s_(sql), jet_(dialect == Dialect::Jet), t_(scratch.toks), edits_(scratch.edits),
        stack_(scratch.stack), plusAt_(scratch.plusAt), schema_(schema), items_(items),
        levelOf_(scratch.levelOf), memo_(scratch.memo) {}

  QString Run();

 private:
  // ------------------------------------------------------------ helpers

  QStringView Text(const Tok& t) const { return QStringView(s_).mid(t.pos, t.len); }
  QString TextOf(int i) const { return i < Size() ? Text(t_[i]).toString() : QStringLiteral(";"); }
  int Size() const { return static_cast<int>(t_.size()); }

  // Op, Kwd and NextLive run for nearly every token of every pass: kept
  // inline however large the passes' files grow (TP_TOKEN_TEST).
  TP_TOKEN_TEST bool Op(int i, char16_t c) const {
    return i >= 0 && i < Size() && t_[i].type == TokType::Op && t_[i].len == 1 &&
           s_.at(t_[i].pos).unicode() == c;
  }
  bool OpClassIs(int i, OpClass c) const {
    return i >= 0 && i < Size() && t_[i].type == TokType::Op && t_[i].opClass == c;
  }
  TP_TOKEN_TEST bool Kwd(int i, Kw k) const {
    return i >= 0 && i < Size() && t_[i].type == TokType::Word && t_[i].kw == k;
  }
  bool Dead(int i) const { return t_[i].flags & kDead; }

  TP_TOKEN_TEST int NextLive(int i) const {
    ++i;
    while (i < Size() && Dead(i)) ++i;
    return i;
  }
  int PrevLive(int i) const {
    --i;
    while (i >= 0 && Dead(i)) --i;
    return i;
  }

  void Replace(int from, int to, QString text) {
    edits_.push_back(Edit{from, to, kReplace, static_cast<int>(edits_.size()), std::move(text)});
  }
  void Insert(int at, EditKind kind, QString text) {
    edits_.push_back(Edit{at, at, kind, static_cast<int>(edits_.size()), std::move(text)});
  }
  // Takes tokens out of the statement (a blank in their place) and out of
  // what later passes look at.
  void Drop(int from, int to) {
    for (int i = from; i < to; ++i) t_[i].flags |= kDead;
    Replace(from, to, QStringLiteral(" "));
  }

  // Whether token i ends an operand (so an operator after it is binary).
  bool EndsOperand(int i) const {
    if (i < 0) return false;
    const Tok& t = t_[i];
    switch (t.type) {
      case TokType::Word: return !IsBoundaryKeyword(t.kw);
      case TokType::Op: return Op(i, u')');
      default: return true;
    }
  }

  // Whether token i (the one after an operator) cannot begin a value.
  bool MissingValueAt(int i) const {
    if (i >= Size()) return true;
    const Tok& t = t_[i];
    if (t.type == TokType::Word) return IsBoundaryKeyword(t.kw) && !CanStartOperand(t.kw);
    if (t.type != TokType::Op) return false;
    return Op(i, u',') || Op(i, u')') || Op(i, u';') || IsComparison(i);
  }

  bool IsComparison(int i) const { return OpClassIs(i, kOpComparison); }
  bool IsBinaryArith(int i) const { return OpClassIs(i, kOpArith); }

  // ------------------------------------------------------------ TOP n

  void TopPass();
  bool IsQuery() const;

  bool IsCompoundOperator(int i) const { return Kwd(i, kUnion) || Kwd(i, kExcept) || Kwd(i, kIntersect); }

  // ------------------------------------------------------------ main pass

  void MainPass();
  void WordAt(int i);
  bool IsHintList(int open) const;
  void RequireArgument(int open) const;
  void CastAt(int i);
  void ConvertAt(int i);
  void OperatorAt(int i);

  // ------------------------------------------------------------ '+' chains

  bool IsChainBoundary(int i) const;
  void PlusPass();

  // ------------------------------------------------------------ DDL types

  bool WordIs(int i, const char* lower) const;
  std::string TypeName(int i) const;
  bool DdlPass();
  void RefuseUntypedMoney(int from);
  void ColumnDefinition(int from, int to);

  // ------------------------------------------------------------ typed pass

  // What a value of the statement is: a column (its type from the schema,
  // looked up when asked), a text literal, or anything else.
  enum class AtomKind : std::uint8_t { None, Column, Call, Group, Case, Text, Star, Other };
  // Left uninitialized by default (chains hold many); Operand{} is none.
  struct Operand {
    int from;
    int to;  // exclusive
    AtomKind kind;
    ColumnType type;  // of a column, call, group or CASE: when resolved
    bool resolved;
    int at;  // Column: its name; Call: the function's name; Group: the '('; Case: CASE
  };

  // Operands joined by operators at one level, of any length.
  struct Chain {
    std::vector<Operand> operands;
    std::vector<int> ops;  // ops[k]: the operator between operands[k] and operands[k + 1]
    ColumnType type = ColumnType::Unknown;
    int Count() const { return static_cast<int>(operands.size()); }
    int End() const { return operands.back().to; }
  };

  QString NameOf(int i) const;
  bool IsName(int i) const;

  static bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

  // ---- query levels: which tables and derived tables a column can belong to

  // A table, derived table or common table expression of a FROM list (or
  // UPDATE, DELETE), with its alias.
  struct Source {
    QString name;   // the table's name (empty for a derived table)
    QString alias;  // empty when none
    int derived;    // the query level of a derived table or CTE, -1 for a table
    int columnList; // a CTE's '(' of its column names, -1 when none
  };
  // One item of a query level's result list.
  struct LevelItem {
    int from;
    int exprTo;  // the expression's end (before AS name)
    QString name;
    QString qualifier;  // of a star
    bool star;
  };
  // A query level: a statement, a parenthesized SELECT, or a member of a
  // compound (UNION, EXCEPT, INTERSECT).
  struct Level {
    Level(int p, int f, int t) : parent(p), from(f), to(t) {}
    int parent;
    int from;
    int to;
    int nextMember = -1;  // the next member of its compound (UNION ...), -1 when none
    bool sourcesRead = false;
    bool itemsRead = false;
    std::vector<Source> sources;
    std::vector<LevelItem> items;
    // As a derived table or CTE: the columns asked of it (whether it has
    // the column, and its type), each resolved once.
    QHash<QString, std::pair<bool, ColumnType>> asSource;
    // The kinds of its result columns with its stars expanded; state
    // kColumnsUnread, kColumnsRead, kColumnsUnknown (a width not known) or
    // kColumnsReading.
    std::vector<ResultItem> columns;
    std::uint8_t columnsState = 0;
  };
  enum : std::uint8_t { kColumnsUnread, kColumnsRead, kColumnsUnknown, kColumnsReading };
  struct Cte {
    QString name;
    int level;
    int columnList;
  };

  void ReadLevels();
  int LevelAtOpen(int open) const;
  void ReadSources(int l);
  int SourcesAt(int l, int j, bool list);
  void ReadItems(int l);
  ColumnType SourceColumn(const Source& src, const QString& column, bool& found);
  ColumnType LookUp(int l, const QString* qualifier, const QString& column, bool& found, bool thisLevelOnly);
  bool StarColumns(int l, const QString* qualifier, std::vector<ResultItem>& out);
  bool SourceColumns(const Source& src, std::vector<ResultItem>& out);

  static constexpr std::uint8_t kNotResolved = 0xFF;

  std::uint8_t& Memo(int i);
  ColumnType Resolve(Operand& o);
  ColumnType ColumnTypeOf(int name);
  int CaseEnd(int i, int end) const;
  ColumnType CaseType(int i, int end);
  Operand AtomAt(int i, int end);
  int FirstArgumentEnd(int open) const;
  ColumnType CallType(int i);
  ColumnType TypeOfTypeName(int i) const;
  ColumnType GroupType(int open);
  ColumnType ExprType(int from, int to);
  bool IsChainOperator(int i) const;
  bool ParseChain(int i, int end, Chain& c);
  void TypePass();

  // ---- four decimals on the write

  void RoundWrites();
  int AfterCtes(int first) const;
  void RoundSelectWrites(int l, const std::vector<bool>& money);
  bool CopiesIntoColumns() const;
  void RoundWrite(int from, int to);
  bool NeedsRounding(int from, int to);
  void Walk(int from, int to, bool decimal = false, char exact = 0);
  [[gnu::noinline]] void ReckonChain(Chain& c, bool fills, char exact, bool inItems);
  [[gnu::noinline]] void GuardChain(Chain& c, int open);
  void VisitOperand(Operand& o, bool inMoneyChain = false, char exact = 0);
  bool IsExactRange(int from, int to) const {
    for (const auto& r : exactRanges_) {
      if (r.first == from && r.second == to) return true;
    }
    return false;
  }

  // Operands of one call of the money expression function (SQLite takes up
  // to 127 arguments); longer chains are split into a balanced tree of calls.
  static constexpr int kCallOperands = 64;
  static constexpr int kMaxCallOperands = 126;

  char OpChar(int op) const { return static_cast<char>(s_.at(t_[op].pos).unicode()); }

  void EmitMoneyChain(Chain& c, char result);
  void ChainCall(const Chain& c, int lo, int hi, char sign, char result);
  // ---- the money guard: money goes only where the layer reckons it

  bool TouchesMoney();
  bool SourceMayHoldMoney(const Source& src);
  bool IsCallOpen(int open) const;
  enum GuardMode : std::uint8_t { kAsk, kKnownMoney, kMaybeMoney };
  bool GuardValue(int from, int to, int open, GuardMode mode);
  void GuardArgument(int call, bool known);
  [[noreturn]] void RefuseMoney(int from, int to, const QString& why) const;
  ColumnType MemberItemType(int l, std::size_t position);

  void CheckComparison(Operand& a, Operand& b);
  void CheckInList(Operand& column, int open);
  bool HasSign(const Operand& o) const;
  bool ThroughDerived(int i);
  void CollectItems();

  // ------------------------------------------------------------ output

  void AppendToken(QString& out, int i) const;
  bool RewritesItself(const Tok& t) const;
  QString Emit();

  const QString& s_;
  bool jet_;
  std::vector<Tok>& t_;
  std::vector<Edit>& edits_;
  std::vector<int>& stack_;
  std::vector<int>& plusAt_;
  bool needsTokenRewrite_ = false;
  bool sawCall_ = false;      // a name before '(': a function's call (or a CTE's column list)
  bool castToOther_ = false;  // a CAST or convert to another type than money
  bool sawCompound_ = false;  // UNION, EXCEPT or INTERSECT
  // A function or an operator next to which a single value may stand:
  // without them no single value can be where money is refused.
  bool singlesMatter_ = true;
  Schema* schema_;
  std::vector<ResultItem>* items_;
  // The typed pass's view of the statement's query levels.
  std::vector<int>& levelOf_;
  std::vector<std::uint8_t>& memo_;  // types resolved, by token (groups, calls, columns, CASE)
  std::vector<Level> levels_;
  std::vector<Cte> ctes_;
  bool levelsRead_ = false;
  int depth_ = 0;
  int touchesMoney_ = -1;  // TouchesMoney(), once asked
  bool roundItems_ = false;  // the statement's own result items are read (a query, no compound)
  // Values that go to a money function (tp_money, tp_msum, tp_mavg) as
  // they are: a chain that fills one hands on its exact value.
  std::vector<std::pair<int, int>> exactRanges_;
  std::vector<QString> chainOpen_;
  std::vector<int> chainClose_;
};

}  // namespace db::dialect::rewriter
