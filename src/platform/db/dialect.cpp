// The statement rewriter: SQL Server and Jet forms into SQL that SQLite runs
// with the same results. One tokenizer pass, then a few passes over the tokens
// that record edits (a token range replaced, or text inserted before a
// token), then one output pass. A statement with nothing to rewrite is handed
// back as it came, without a copy.

#include "platform/db/dialect.h"

#include "platform/db/db_error.h"
#include "platform/db/dialect_datetime.h"
#include "platform/db/recordset.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace db::dialect {

namespace {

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

Kw LookupKeyword(const QChar* s, int n) {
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
bool IsBoundaryKeyword(Kw k) {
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
bool CanStartOperand(Kw k) {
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

[[noreturn]] void SyntaxError(const QString& near) {
  throw DbError(kGeneralFailure,
                QStringLiteral("'%1' 付近に不適切な構文があります。").arg(near));
}

[[noreturn]] void UnclosedError(const QString& rest) {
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
    } else if (c == '-' || c == '*') {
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

  QString Run() {
    t_.clear();
    edits_.clear();
    memo_.clear();
    stack_.clear();
    Tokenizer tokenizer(s_, jet_, t_, stack_);
    tokenizer.Run();
    bool changed = false;
    // A trailing ';' (or several) is dropped so that clauses can be added at
    // the end of the statement.
    while (!t_.empty() && Op(Size() - 1, u';')) {
      t_.pop_back();
      changed = true;
    }
    if (items_) items_->clear();
    if (tokenizer.sawTop) TopPass();
    const bool ddl = DdlPass();
    MainPass();
    // Nothing of the typed pass applies to a statement without comparisons
    // with texts, arithmetic, aggregates or (in a query's result) casts.
    // CASE and CAST matter to a query's result; a long number to a write.
    if (!ddl && ((tokenizer.sawComparison && tokenizer.sawText) || tokenizer.sawArith || tokenizer.sawAggregate ||
                 ((tokenizer.sawCast || tokenizer.sawCase) && items_ && IsQuery()) ||
                 (tokenizer.sawLongNumber && schema_)))
      TypePass();
    if (tokenizer.sawPlus) PlusPass();
    if (!changed && edits_.empty() && !needsTokenRewrite_) return s_;
    return Emit();
  }

 private:
  // ------------------------------------------------------------ helpers

  QStringView Text(const Tok& t) const { return QStringView(s_).mid(t.pos, t.len); }
  QString TextOf(int i) const { return i < Size() ? Text(t_[i]).toString() : QStringLiteral(";"); }
  int Size() const { return static_cast<int>(t_.size()); }

  bool Op(int i, char16_t c) const {
    return i >= 0 && i < Size() && t_[i].type == TokType::Op && t_[i].len == 1 &&
           s_.at(t_[i].pos).unicode() == c;
  }
  bool OpClassIs(int i, OpClass c) const {
    return i >= 0 && i < Size() && t_[i].type == TokType::Op && t_[i].opClass == c;
  }
  bool Kwd(int i, Kw k) const { return i >= 0 && i < Size() && t_[i].type == TokType::Word && t_[i].kw == k; }
  bool Dead(int i) const { return t_[i].flags & kDead; }

  int NextLive(int i) const {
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

  // SELECT [DISTINCT|DISTINCTROW|ALL] TOP n ... -> SELECT ... LIMIT n, the
  // LIMIT at the end of that select (after its ORDER BY, before the
  // parenthesis that closes a sub-select).
  void TopPass() {
    for (int i = 0; i < Size(); ++i) {
      if (!Kwd(i, kSelect)) continue;
      int j = i + 1;
      if (Kwd(j, kDistinct) || Kwd(j, kDistinctRow) || Kwd(j, kAll)) ++j;
      if (!Kwd(j, kTop)) continue;
      int k = j + 1;
      QString count;
      if (k < Size() && t_[k].type == TokType::Num) {
        count = Text(t_[k]).toString();
        ++k;
      } else if (Op(k, u'(') && k + 2 < Size() && t_[k + 1].type == TokType::Num && Op(k + 2, u')')) {
        count = Text(t_[k + 1]).toString();
        k += 3;
      } else {
        SyntaxError(TextOf(k));
      }
      if (Kwd(k, kPercent)) SyntaxError(TextOf(k));
      Drop(j, k);
      // The end of this select: the parenthesis that closes the group it
      // stands in, a compound operator of its level, or the end.
      int e = k;
      int orderBy = -1;  // ORDER BY of this level
      for (; e < Size(); ++e) {
        if (Op(e, u'(')) {
          e = t_[e].match;
          continue;
        }
        if (Op(e, u')') || Op(e, u';')) break;
        if (IsCompoundOperator(e)) break;
        if (orderBy < 0 && Kwd(e, kOrder) && Kwd(e + 1, kBy)) orderBy = e;
      }
      // A member of a UNION (EXCEPT, INTERSECT) takes its TOP alone, where a
      // LIMIT would end the whole compound: it becomes a sub-select of its
      // own. The ORDER BY after the last member orders the whole compound.
      const int p = PrevLive(i);
      const bool after = p >= 0 && (IsCompoundOperator(p) || (Kwd(p, kAll) && IsCompoundOperator(p - 1)));
      const bool before = e < Size() && IsCompoundOperator(e);
      if (after || before) {
        const int end = !before && orderBy >= 0 ? orderBy : e;
        Insert(i, kInsertBefore, QStringLiteral("SELECT * FROM ("));
        Insert(end, kLimitClause, QStringLiteral(" LIMIT %1) ").arg(count));
        continue;
      }
      Insert(e, kLimitClause, QStringLiteral(" LIMIT ") + count);
    }
  }

  bool IsQuery() const {
    const int first = NextLive(-1);
    return Kwd(first, kSelect) || Kwd(first, kWith);
  }

  bool IsCompoundOperator(int i) const { return Kwd(i, kUnion) || Kwd(i, kExcept) || Kwd(i, kIntersect); }

  // ------------------------------------------------------------ main pass

  void MainPass() {
    for (int i = 0; i < Size(); ++i) {
      if (Dead(i)) continue;
      const Tok& t = t_[i];
      switch (t.type) {
        case TokType::Date:
          // A date right after a value ('x'#1/1/2026#) would run into it.
          if (EndsOperand(PrevLive(i))) SyntaxError(Text(t).toString());
          needsTokenRewrite_ = true;
          break;
        case TokType::JetStr:
          needsTokenRewrite_ = true;
          [[fallthrough]];
        case TokType::Str:
          // x'41' (or Jet's x"41") is no blob in either dialect.
          if (i > 0 && t_[i - 1].pos + t_[i - 1].len == t.pos && (WordIs(i - 1, "x")))
            SyntaxError(Text(t_[i - 1]).toString() + Text(t).toString());
          break;
        case TokType::QIdent:
          needsTokenRewrite_ = true;
          break;
        case TokType::Word:
          if (t.flags & kFoldWidth) needsTokenRewrite_ = true;
          if (t.kw != kNone) WordAt(i);
          break;
        case TokType::Op:
          OperatorAt(i);
          break;
        default:
          break;
      }
    }
  }

  void WordAt(int i) {
    const Kw kw = t_[i].kw;
    const bool call = Op(i + 1, u'(');
    switch (kw) {
      case kDistinctRow:
        needsTokenRewrite_ = true;
        break;
      case kDelete: {
        // DELETE table ... -> DELETE FROM table ...; Jet's DELETE * FROM ...
        // -> DELETE FROM ... (only where a statement begins, not in ON DELETE).
        const int p = PrevLive(i);
        if (p >= 0 && !Op(p, u';')) break;
        int n = NextLive(i);
        if (Op(n, u'*')) {
          Drop(n, n + 1);
          n = NextLive(n);
        }
        if (n < Size() && !Kwd(n, kFrom)) Insert(n, kInsertBefore, QStringLiteral("FROM "));
        break;
      }
      case kWith:
        if (call && IsHintList(i + 1)) {
          Drop(i, t_[i + 1].match + 1);
        }
        break;
      case kGetdate:
      case kNow:
        if (call && t_[i + 1].match == i + 2) {
          Replace(i, i + 3, (kw == kGetdate && !jet_ ? QStringLiteral("tp_now(3)")
                                                     : QStringLiteral("tp_now(0)")) +
                                kCollateSuffix);
        }
        break;
      case kCdate:
        if (call) {
          RequireArgument(i + 1);
          Replace(i, i + 1, QStringLiteral("tp_cdate"));
          Insert(t_[i + 1].match + 1, kAttachAfter, QString(kCollateSuffix));
        }
        break;
      case kFormat:
        if (call) Replace(i, i + 1, jet_ ? QStringLiteral("tp_format_vb") : QStringLiteral("tp_format_net"));
        break;
      case kLeft:
      case kRight:
        if (call) Replace(i, i + 1, kw == kLeft ? QStringLiteral("tp_left") : QStringLiteral("tp_right"));
        break;
      case kCast:
        if (call) CastAt(i);
        break;
      case kConvert:
        if (call) ConvertAt(i);
        break;
      default:
        break;
    }
  }

  // ( hint [, hint]... ) starting at the parenthesis at i.
  bool IsHintList(int open) const {
    const int close = t_[open].match;
    if (close <= open + 1) return false;
    for (int k = open + 1; k < close; ++k) {
      const bool expectHint = (k - open) % 2 == 1;
      if (expectHint ? !Kwd(k, kHint) : !Op(k, u',')) return false;
    }
    return (close - open) % 2 == 0;
  }

  void RequireArgument(int open) const {
    if (t_[open].match == open + 1 || MissingValueAt(open + 1)) SyntaxError(TextOf(open + 1));
  }

  // CAST(v AS money) -> tp_money(v); CAST(v AS datetime) -> tp_datetime(v).
  void CastAt(int i) {
    const int open = i + 1, close = t_[open].match;
    RequireArgument(open);
    int as = -1;
    for (int k = open + 1; k < close; ++k) {
      if (Op(k, u'(')) k = t_[k].match;
      else if (Kwd(k, kAs)) as = k;
    }
    if (as < 0 || as + 1 >= close) return;
    const Kw type = t_[as + 1].kw;
    if (as == open + 1) SyntaxError(TextOf(as));
    const bool known = type == kMoney || type == kSmallmoney || type == kDatetime || type == kSmalldatetime;
    // Nothing may follow the type name (it would be dropped with it).
    if (known && as + 2 != close) SyntaxError(TextOf(as + 2));
    if (type == kMoney || type == kSmallmoney) {
      Replace(i, open + 1, QStringLiteral("tp_money("));
      Replace(as, close, QStringLiteral(" "));
    } else if (type == kDatetime || type == kSmalldatetime) {
      Replace(i, open + 1, QStringLiteral("tp_datetime("));
      Replace(as, close, QStringLiteral(" "));
      Insert(close + 1, kAttachAfter, QString(kCollateSuffix));
    }
  }

  // convert(char(n), v[, style]) -> tp_convert(v, n, style, pad) (char and
  // nchar are padded with blanks to n, varchar and nvarchar only cut);
  // convert(money, v) and convert(datetime, v[, style]) as the CASTs.
  void ConvertAt(int i) {
    const int open = i + 1, close = t_[open].match;
    int k = open + 1;
    if (k >= close || t_[k].type != TokType::Word) return;
    const Kw type = t_[k].kw;
    ++k;
    QString length = QStringLiteral("30");
    if (Op(k, u'(')) {
      const int lc = t_[k].match;
      if (lc == k + 2 && t_[k + 1].type == TokType::Num) length = Text(t_[k + 1]).toString();
      else if (lc == k + 2 && t_[k + 1].type == TokType::Word) length = QStringLiteral("-1");  // (max)
      else SyntaxError(TextOf(k + 1));
      k = lc + 1;
    }
    if (!Op(k, u',')) SyntaxError(TextOf(k));
    const int valueStart = k + 1;
    int comma = -1;
    for (int m = valueStart; m < close; ++m) {
      if (Op(m, u'(')) m = t_[m].match;
      else if (Op(m, u',')) {
        comma = m;
        break;
      }
    }
    const int valueEnd = comma < 0 ? close : comma;
    if (valueEnd == valueStart || MissingValueAt(valueStart)) SyntaxError(TextOf(valueStart));
    QString style = QStringLiteral("-1");
    if (comma >= 0) {
      if (comma + 2 != close || t_[comma + 1].type != TokType::Num) SyntaxError(TextOf(comma + 1));
      style = Text(t_[comma + 1]).toString();
    }
    switch (type) {
      case kChar:
      case kNchar:
      case kVarchar:
      case kNvarchar: {
        const bool pad = type == kChar || type == kNchar;
        Replace(i, valueStart, QStringLiteral("tp_convert("));
        Replace(valueEnd, close + 1,
                QStringLiteral(", %1, %2, %3)").arg(length, style, pad ? QStringLiteral("1") : QStringLiteral("0")));
        break;
      }
      case kMoney:
      case kSmallmoney:
        Replace(i, valueStart, QStringLiteral("tp_money("));
        Replace(valueEnd, close + 1, QStringLiteral(")"));
        break;
      case kDatetime:
      case kSmalldatetime:
        Replace(i, valueStart, QStringLiteral("tp_datetime("));
        Replace(valueEnd, close + 1, QStringLiteral(")") + kCollateSuffix);
        break;
      default:
        return;
    }
  }

  void OperatorAt(int i) {
    if (Op(i, u',')) {
      const int p = PrevLive(i);
      if (p < 0 || Op(p, u'(') || Op(p, u',')) SyntaxError(QStringLiteral(","));
      const int n = NextLive(i);
      if (MissingValueAt(n)) SyntaxError(TextOf(n));
      return;
    }
    if (Op(i, u'(')) {
      const int n = NextLive(i);
      // IN () with nothing in it (SQLite would take it as an empty list).
      if (Kwd(PrevLive(i), kIn) && Op(n, u')')) SyntaxError(TextOf(n));
      if (n < Size() && (Op(n, u',') || (t_[n].type == TokType::Word && IsBoundaryKeyword(t_[n].kw) &&
                                         !CanStartOperand(t_[n].kw))))
        SyntaxError(TextOf(n));
      // A table hint without WITH: name (nolock)
      const int p = PrevLive(i);
      if (p >= 0 && (t_[p].type == TokType::QIdent || (t_[p].type == TokType::Word && t_[p].kw == kNone)) &&
          IsHintList(i)) {
        Drop(i, t_[i].match + 1);
      }
      return;
    }
    const bool comparison = IsComparison(i);
    if (!comparison && !IsBinaryArith(i)) return;
    if (!comparison && !EndsOperand(PrevLive(i))) {
      // '*' as "all columns"; unary '+' and '-' need a value after them.
      if (Op(i, u'*')) return;
      if ((Op(i, u'+') || Op(i, u'-')) && MissingValueAt(NextLive(i))) SyntaxError(TextOf(i));
      return;
    }
    if (MissingValueAt(NextLive(i))) SyntaxError(TextOf(NextLive(i) < Size() ? NextLive(i) : i));
  }

  // ------------------------------------------------------------ '+' chains

  // a + b + c -> tp_plus(a, b, c): text with text is joined (as SQL Server and
  // Jet do), anything else is added. Chains with a binary '-' stay as they are.
  bool IsChainBoundary(int i) const {
    const Tok& t = t_[i];
    if (t.type == TokType::Word) return IsBoundaryKeyword(t.kw) && !((t.kw == kLeft || t.kw == kRight) && Op(i + 1, u'('));
    if (t.type != TokType::Op) return false;
    return Op(i, u',') || Op(i, u';') || IsComparison(i) || OpClassIs(i, kOpBitwise);
  }

  void PlusPass() {
    for (int i = 0; i < Size(); ++i) {
      if (Dead(i) || !Op(i, u'+') || (t_[i].flags & kPlusDone)) continue;
      if (!EndsOperand(PrevLive(i))) continue;  // unary
      // Walk to both ends of the chain at this level.
      int start = i;
      for (int k = i - 1; k >= 0; --k) {
        if (Op(k, u')')) {
          k = t_[k].match;
          start = k;
          continue;
        }
        if (Dead(k) || Op(k, u'(') || IsChainBoundary(k)) break;
        start = k;
      }
      int end = i + 1;
      for (int k = i + 1; k < Size(); ++k) {
        if (Op(k, u'(')) {
          k = t_[k].match;
          end = k + 1;
          continue;
        }
        if (Dead(k) || Op(k, u')') || IsChainBoundary(k)) break;
        // An operand right after an operand is an alias without AS.
        if (t_[k].type != TokType::Op && EndsOperand(k) && EndsOperand(PrevLive(k))) break;
        end = k + 1;
      }
      // Collect the chain's own operators.
      plusAt_.clear();
      bool minus = false;
      for (int k = start; k < end; ++k) {
        if (Op(k, u'(')) {
          k = t_[k].match;
          continue;
        }
        if (Dead(k)) continue;
        if ((Op(k, u'+') || Op(k, u'-')) && EndsOperand(PrevLive(k)) && PrevLive(k) >= start) {
          if (Op(k, u'-')) minus = true;
          else plusAt_.push_back(k);
        }
      }
      for (int k : plusAt_) t_[k].flags |= kPlusDone;
      if (minus || start == i || end == i + 1) continue;
      Insert(start, kInsertBefore, QStringLiteral("tp_plus("));
      for (int k : plusAt_) Replace(k, k + 1, QStringLiteral(","));
      Insert(end, kChainClose, QStringLiteral(")"));
    }
  }

  // ------------------------------------------------------------ DDL types

  bool WordIs(int i, const char* lower) const {
    if (i < 0 || i >= Size() || t_[i].type != TokType::Word) return false;
    const std::size_t n = std::strlen(lower);
    if (static_cast<std::size_t>(t_[i].len) != n) return false;
    const QChar* d = s_.constData() + t_[i].pos;
    for (std::size_t k = 0; k < n; ++k) {
      const char16_t c = d[k].unicode();
      const char16_t l = (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
      if (l != static_cast<unsigned char>(lower[k])) return false;
    }
    return true;
  }

  // The lower-case ASCII name of a type token (a word or a [name]); empty
  // when it is no ASCII name.
  std::string TypeName(int i) const {
    if (i < 0 || i >= Size()) return {};
    const Tok& t = t_[i];
    int from = t.pos, to = t.pos + t.len;
    if (t.type == TokType::QIdent) {
      ++from;
      --to;
    } else if (t.type != TokType::Word) {
      return {};
    }
    std::string out;
    for (int k = from; k < to; ++k) {
      const char16_t c = s_.at(k).unicode();
      if (c >= 0x80) return {};
      out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    }
    return out;
  }

  // CREATE TABLE name (column type ..., ...) and ALTER TABLE name ADD
  // [COLUMN] column type ...: the engines' date-time and money type names
  // become the layer's declarations, so that such columns compare, order and
  // read as date-times and money. True for a CREATE or ALTER statement.
  bool DdlPass() {
    if (Size() < 3) return false;
    if (WordIs(0, "create")) {
      int k = 1;
      if (WordIs(k, "temp") || WordIs(k, "temporary")) ++k;
      if (!WordIs(k, "table")) return true;
      int open = k + 1;
      while (open < Size() && !Op(open, u'(')) ++open;
      if (open >= Size()) return true;
      const int close = t_[open].match;
      int def = open + 1;
      for (int m = def; m <= close; ++m) {
        if (Op(m, u'(')) {
          m = t_[m].match;
          continue;
        }
        if (Op(m, u',') || m == close) {
          ColumnDefinition(def, m);
          def = m + 1;
        }
      }
      return true;
    }
    if (WordIs(0, "alter")) {
      if (!WordIs(1, "table")) return true;
      for (int k = 2; k < Size(); ++k) {
        if (WordIs(k, "add")) {
          const int def = WordIs(k + 1, "column") ? k + 2 : k + 1;
          ColumnDefinition(def, Size());
          break;
        }
      }
      return true;
    }
    return WordIs(0, "drop");
  }

  // One column definition, tokens [from, to): name, type, constraints.
  void ColumnDefinition(int from, int to) {
    if (to - from < 2) return;
    for (const char* constraint : {"constraint", "primary", "unique", "check", "foreign"}) {
      if (WordIs(from, constraint)) return;
    }
    const int type = from + 1;
    const std::string name = TypeName(type);
    int typeEnd = type + 1;
    if (Op(typeEnd, u'(')) typeEnd = t_[typeEnd].match + 1;
    bool collated = false;
    for (int k = typeEnd; k < to; ++k) collated = collated || WordIs(k, "collate");
    if (name == "datetime" || name == "smalldatetime" || name == "date" || name == "time" ||
        name == "datetime2" || name == "datetimeoffset") {
      Replace(type, typeEnd,
              collated ? QString::fromLatin1(kDateTimeType)
                       : QString::fromLatin1(kDateTimeType) + QLatin1String(" COLLATE ") +
                             QLatin1String(kDateTimeCollation));
    } else if (name == "money" || name == "smallmoney" || name == "currency") {
      Replace(type, typeEnd, QStringLiteral("MONEY"));
    }
  }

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

  QString NameOf(int i) const {
    const Tok& t = t_[i];
    const QChar* d = s_.constData() + t.pos;
    const bool quoted = t.type == TokType::QIdent || t.type == TokType::Str || t.type == TokType::JetStr;
    const char16_t close = quoted ? (d[0] == u'[' ? u']' : d[0].unicode()) : u'"';
    const int from = quoted ? 1 : 0, to = quoted ? t.len - 1 : t.len;
    QString out(to - from, Qt::Uninitialized);
    QChar* o = out.data();
    int n = 0;
    for (int k = from; k < to; ++k) {
      const char16_t c = d[k].unicode();
      if (quoted && c == close && d[k + 1].unicode() == close) ++k;
      o[n++] = QChar(FoldWidth(c));
    }
    out.truncate(n);
    return out;
  }

  bool IsName(int i) const {
    if (i < 0 || i >= Size() || Dead(i)) return false;
    const Tok& t = t_[i];
    return t.type == TokType::QIdent || (t.type == TokType::Word && !IsBoundaryKeyword(t.kw));
  }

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
    bool sourcesRead = false;
    bool itemsRead = false;
    std::vector<Source> sources;
    std::vector<LevelItem> items;
  };
  struct Cte {
    QString name;
    int level;
    int columnList;
  };

  // The level of each token, the levels, and the statement's CTEs.
  void ReadLevels() {
    levelsRead_ = true;
    const int n = Size();
    levelOf_.assign(static_cast<std::size_t>(n), 0);
    levels_.emplace_back(-1, 0, n);
    int cur = 0;
    std::vector<std::pair<int, int>> open;  // the ')' to come and the level to return to
    for (int i = 0; i < n; ++i) {
      levelOf_[i] = cur;
      if (Dead(i)) continue;
      if (Op(i, u'(')) {
        open.emplace_back(t_[i].match, cur);
        const int next = NextLive(i);
        if (Kwd(next, kSelect) || Kwd(next, kWith)) {
          levels_.emplace_back(cur, i + 1, t_[i].match);
          cur = static_cast<int>(levels_.size()) - 1;
        }
        continue;
      }
      if (Op(i, u')') && !open.empty() && open.back().first == i) {
        cur = open.back().second;
        open.pop_back();
        levelOf_[i] = cur;
        continue;
      }
      if (IsCompoundOperator(i)) {
        Level member(levels_[cur].parent, i + 1, levels_[cur].to);
        levels_[cur].to = i;
        levels_.push_back(member);
        cur = static_cast<int>(levels_.size()) - 1;
        levelOf_[i] = cur;
      }
    }
    // WITH name [(columns)] AS (select ...), ...
    for (int i = 0; i < n; ++i) {
      if (Dead(i) || !Kwd(i, kWith)) continue;
      int j = NextLive(i);
      while (IsName(j)) {
        Cte cte{NameOf(j), -1, -1};
        j = NextLive(j);
        if (Op(j, u'(')) {
          cte.columnList = j;
          j = NextLive(t_[j].match);
        }
        if (!Kwd(j, kAs)) break;
        j = NextLive(j);
        if (!Op(j, u'(')) break;
        cte.level = LevelAtOpen(j);
        j = NextLive(t_[j].match);
        if (cte.level >= 0) ctes_.push_back(cte);
        if (!Op(j, u',')) break;
        j = NextLive(j);
      }
    }
  }

  // The level of the parenthesized SELECT that opens at open, -1 otherwise.
  int LevelAtOpen(int open) const {
    const int next = NextLive(open);
    if (next >= Size()) return -1;
    const int l = levelOf_[next];
    return levels_[l].from == open + 1 ? l : -1;
  }

  void ReadSources(int l) {
    Level& level = levels_[l];
    level.sourcesRead = true;
    for (int k = level.from; k < level.to; ++k) {
      if (Dead(k)) continue;
      if (Op(k, u'(')) {
        k = t_[k].match;
        continue;
      }
      if (t_[k].type != TokType::Word) continue;
      switch (t_[k].kw) {
        case kFrom:
        case kJoin: k = SourcesAt(l, NextLive(k), t_[k].kw == kFrom) - 1; break;
        case kUpdate: k = SourcesAt(l, NextLive(k), false) - 1; break;
        case kDelete: {
          int j = NextLive(k);
          if (Op(j, u'*')) j = NextLive(j);
          if (!Kwd(j, kFrom)) k = SourcesAt(l, j, false) - 1;
          break;
        }
        default: break;
      }
    }
  }

  // The sources from j (a list after FROM); returns the token after them.
  int SourcesAt(int l, int j, bool list) {
    for (;;) {
      Source src{QString(), QString(), -1, -1};
      if (Op(j, u'(')) {
        src.derived = LevelAtOpen(j);
        if (src.derived < 0) return j;
        j = NextLive(t_[j].match);
      } else if (IsName(j)) {
        while (Op(j + 1, u'.') && IsName(j + 2)) j += 2;
        src.name = NameOf(j);
        for (const Cte& cte : ctes_) {
          if (SameName(cte.name, src.name)) {
            src.derived = cte.level;
            src.columnList = cte.columnList;
            break;
          }
        }
        j = NextLive(j);
      } else {
        return j;
      }
      if (Kwd(j, kAs)) j = NextLive(j);
      if (IsName(j)) {
        src.alias = NameOf(j);
        j = NextLive(j);
      }
      levels_[l].sources.push_back(std::move(src));
      if (!list || !Op(j, u',')) return j;
      j = NextLive(j);
    }
  }

  // The result items of level l's SELECT.
  void ReadItems(int l) {
    Level& level = levels_[l];
    level.itemsRead = true;
    int k = level.from;
    while (k < level.to && Dead(k)) ++k;
    if (!Kwd(k, kSelect)) return;
    k = NextLive(k);
    if (Kwd(k, kDistinct) || Kwd(k, kAll) || Kwd(k, kDistinctRow)) k = NextLive(k);
    while (k < level.to) {
      int e = k;
      for (; e < level.to; ++e) {
        if (Dead(e)) continue;
        if (Op(e, u'(')) {
          e = t_[e].match;
          continue;
        }
        if (Op(e, u',') || Kwd(e, kFrom) || Kwd(e, kWhere) || Kwd(e, kOrder) || Kwd(e, kGroup) ||
            Kwd(e, kInto) || IsCompoundOperator(e))
          break;
      }
      LevelItem item{k, e, QString(), QString(), false};
      const int last = PrevLive(e);
      if (last >= k) {
        const int before = PrevLive(last);
        if (Op(last, u'*') && (last == k || (Op(before, u'.') && before - 1 == k))) {
          item.star = true;
          if (last != k) item.qualifier = NameOf(k);
        } else if (before >= k && Kwd(before, kAs)) {
          item.name = NameOf(last);
          item.exprTo = before;
        } else if (before >= k && IsName(last) && EndsOperand(before) && !Op(before, u'.')) {
          item.name = NameOf(last);  // an alias without AS
          item.exprTo = last;
        } else if (IsName(last)) {
          item.name = NameOf(last);
        }
      }
      levels_[l].items.push_back(std::move(item));
      if (e >= level.to || !Op(e, u',')) break;
      k = e + 1;
    }
  }

  // The type of a column of a source; found tells whether it has one.
  ColumnType SourceColumn(const Source& src, const QString& column, bool& found) {
    if (src.derived < 0) {
      const ColumnType t = schema_->TypeOf(src.name, column);
      found = t != ColumnType::Unknown;
      return t;
    }
    found = false;
    if (depth_ > 32) return ColumnType::Unknown;  // a CTE that names itself
    ++depth_;
    ColumnType type = ColumnType::Unknown;
    Level& level = levels_[src.derived];
    if (!level.itemsRead) ReadItems(src.derived);
    const int d = src.derived;
    if (src.columnList >= 0) {
      int position = 0;
      const int close = t_[src.columnList].match;
      for (int k = src.columnList + 1; k < close; ++k) {
        if (Op(k, u',')) ++position;
        else if (IsName(k) && SameName(NameOf(k), column)) {
          found = true;
          if (position < static_cast<int>(levels_[d].items.size())) {
            const LevelItem item = levels_[d].items[static_cast<std::size_t>(position)];
            if (!item.star) type = ExprType(item.from, item.exprTo);
          }
          break;
        }
      }
    } else {
      const std::size_t count = levels_[d].items.size();
      for (std::size_t m = 0; m < count && !found; ++m) {
        const LevelItem item = levels_[d].items[m];
        if (item.star) {
          type = LookUp(d, item.qualifier.isEmpty() ? nullptr : &item.qualifier, column, found, true);
        } else if (SameName(item.name, column)) {
          found = true;
          type = ExprType(item.from, item.exprTo);
        }
      }
    }
    --depth_;
    return type;
  }

  // A column at level l (and the levels around it when it is none of
  // theirs); a name more than one source of a level has is not typed.
  ColumnType LookUp(int l, const QString* qualifier, const QString& column, bool& found, bool thisLevelOnly) {
    found = false;
    for (; l >= 0; l = thisLevelOnly ? -1 : levels_[l].parent) {
      if (!levels_[l].sourcesRead) ReadSources(l);
      const std::size_t count = levels_[l].sources.size();
      if (qualifier) {
        for (std::size_t m = 0; m < count; ++m) {
          const Source src = levels_[l].sources[m];
          if (SameName(src.alias.isEmpty() ? src.name : src.alias, *qualifier)) {
            const ColumnType t = SourceColumn(src, column, found);
            found = true;
            return t;
          }
        }
        continue;
      }
      int hits = 0;
      ColumnType type = ColumnType::Unknown;
      for (std::size_t m = 0; m < count; ++m) {
        const Source src = levels_[l].sources[m];
        bool has = false;
        const ColumnType t = SourceColumn(src, column, has);
        if (has) {
          ++hits;
          type = t;
        }
      }
      if (hits > 0) {
        found = true;
        return hits == 1 ? type : ColumnType::Unknown;
      }
    }
    return ColumnType::Unknown;
  }

  static constexpr std::uint8_t kNotResolved = 0xFF;

  std::uint8_t& Memo(int i) {
    if (memo_.empty()) memo_.assign(static_cast<std::size_t>(Size()), kNotResolved);
    return memo_[static_cast<std::size_t>(i)];
  }

  // The type of an operand, found when first asked for (once per token).
  ColumnType Resolve(Operand& o) {
    if (o.resolved) return o.type;
    o.resolved = true;
    switch (o.kind) {
      case AtomKind::Column: return o.type = ColumnTypeOf(o.at);
      case AtomKind::Call:
      case AtomKind::Group:
      case AtomKind::Case: {
        std::uint8_t& m = Memo(o.at);
        if (m != kNotResolved) return o.type = static_cast<ColumnType>(m);
        const ColumnType t = o.kind == AtomKind::Call    ? CallType(o.at)
                             : o.kind == AtomKind::Group ? ExprType(o.at + 1, t_[o.at].match)
                                                         : CaseType(o.at, o.to);
        Memo(o.at) = static_cast<std::uint8_t>(t);
        return o.type = t;
      }
      default: return o.type;
    }
  }

  ColumnType ColumnTypeOf(int name) {
    if (!schema_) return ColumnType::Unknown;
    if (Memo(name) != kNotResolved) return static_cast<ColumnType>(Memo(name));
    if (!levelsRead_) ReadLevels();
    const QString column = NameOf(name);
    bool found = false;
    ColumnType t;
    if (name >= 2 && Op(name - 1, u'.') && IsName(name - 2)) {
      const QString qualifier = NameOf(name - 2);
      t = LookUp(levelOf_[name], &qualifier, column, found, false);
    } else {
      t = LookUp(levelOf_[name], nullptr, column, found, false);
    }
    Memo(name) = static_cast<std::uint8_t>(t);
    return t;
  }

  // The token after CASE's END at the same level.
  int CaseEnd(int i, int end) const {
    int depth = 0;
    for (int k = i; k < end; ++k) {
      if (Op(k, u'(')) {
        k = t_[k].match;
        continue;
      }
      if (Kwd(k, kCase)) ++depth;
      if (Kwd(k, kEnd) && --depth == 0) return k + 1;
    }
    return -1;
  }

  // CASE's type: money when a THEN or ELSE value is money (the engines take
  // the type of highest precedence), date-time when one is a date-time.
  ColumnType CaseType(int i, int end) {
    ColumnType type = ColumnType::Other;
    int depth = 0;
    int value = -1;  // the start of a THEN or ELSE value
    for (int k = i; k < end; ++k) {
      if (Op(k, u'(')) {
        k = t_[k].match;
        continue;
      }
      const bool endsValue = depth == 1 && (Kwd(k, kWhen) || Kwd(k, kElse) || Kwd(k, kEnd));
      if (endsValue && value >= 0) {
        const ColumnType t = ExprType(value, k);
        if (t == ColumnType::Money) type = ColumnType::Money;
        else if (t == ColumnType::DateTime && type != ColumnType::Money) type = ColumnType::DateTime;
        value = -1;
      }
      if (Kwd(k, kCase)) ++depth;
      else if (Kwd(k, kEnd)) --depth;
      if (depth == 1 && (Kwd(k, kThen) || Kwd(k, kElse))) value = k + 1;
    }
    return type;
  }

  // The operand that begins at i (signs, then a value, a column, a call, a
  // parenthesized expression or CASE ... END), within [i, end).
  Operand AtomAt(int i, int end) {
    Operand o{};
    o.from = i;
    o.at = -1;
    while (i < end && (Dead(i) || Op(i, u'-') || Op(i, u'+'))) ++i;
    if (i >= end) return {};
    const Tok& t = t_[i];
    // A literal: one token of a known type.
    auto literal = [&](AtomKind kind, ColumnType type) {
      o.kind = kind;
      o.type = type;
      o.resolved = true;
      o.to = i + 1;
      return o;
    };
    switch (t.type) {
      case TokType::Str:
      case TokType::JetStr: return literal(AtomKind::Text, ColumnType::Other);
      case TokType::Num: return literal(AtomKind::Other, ColumnType::Other);
      case TokType::Date: return literal(AtomKind::Other, ColumnType::DateTime);
      case TokType::Op:
        if (Op(i, u'(')) {
          o.kind = AtomKind::Group;
          o.at = i;
          o.to = t.match + 1;
          return o;
        }
        if (Op(i, u'*') && o.from == i) {
          o.kind = AtomKind::Star;
          o.to = i + 1;
          return o;
        }
        return {};
      case TokType::Word:
      case TokType::QIdent:
        break;
    }
    if (Kwd(i, kCase)) {
      o.to = CaseEnd(i, end);
      if (o.to < 0) return {};
      o.kind = AtomKind::Case;
      o.at = i;
      return o;
    }
    // A call: a name or a function's word before '(' (not a clause word:
    // SELECT (m) + m, WHERE (m + 1) * 3 begin a parenthesized operand).
    if (t.type == TokType::Word && i + 1 < end && Op(i + 1, u'(') && !Dead(i + 1) &&
        (!IsBoundaryKeyword(t.kw) || t.kw == kLeft || t.kw == kRight)) {
      o.kind = AtomKind::Call;
      o.at = i;
      o.to = t_[i + 1].match + 1;
      return o;
    }
    if (!IsName(i)) return {};
    int j = i;
    while (j + 2 < end && Op(j + 1, u'.') && (IsName(j + 2) || Op(j + 2, u'*'))) j += 2;
    o.to = j + 1;
    if (Op(j, u'*')) {
      o.kind = AtomKind::Star;
      return o;
    }
    o.kind = AtomKind::Column;
    o.at = j;
    return o;
  }

  // The end of the first argument of the call whose '(' is at open.
  int FirstArgumentEnd(int open) const {
    const int close = t_[open].match;
    for (int k = open + 1; k < close; ++k) {
      if (Op(k, u'(')) k = t_[k].match;
      else if (Op(k, u',')) return k;
    }
    return close;
  }

  ColumnType CallType(int i) {
    const int open = i + 1, close = t_[open].match;
    switch (t_[i].kw) {
      case kSum:
      case kAvg: {
        const int from = Kwd(open + 1, kDistinct) || Kwd(open + 1, kAll) ? open + 2 : open + 1;
        return ExprType(from, close) == ColumnType::Money ? ColumnType::Money : ColumnType::Other;
      }
      case kMin:
      case kMax:
      case kIsnull:
      case kCoalesce:
      case kIfnull:
      case kAbs: {
        const int from = Kwd(open + 1, kDistinct) || Kwd(open + 1, kAll) ? open + 2 : open + 1;
        return ExprType(from, FirstArgumentEnd(open));
      }
      case kCast:
        for (int k = open + 1; k < close; ++k) {
          if (Op(k, u'(')) k = t_[k].match;
          else if (Kwd(k, kAs)) return TypeOfTypeName(k + 1);
        }
        return ColumnType::Other;
      case kConvert: return TypeOfTypeName(open + 1);
      case kGetdate:
      case kNow:
      case kCdate: return ColumnType::DateTime;
      default: return ColumnType::Other;
    }
  }

  ColumnType TypeOfTypeName(int i) const {
    if (Kwd(i, kMoney) || Kwd(i, kSmallmoney)) return ColumnType::Money;
    if (Kwd(i, kDatetime) || Kwd(i, kSmalldatetime)) return ColumnType::DateTime;
    return ColumnType::Other;
  }

  // The type of the expression [from, to): a chain that fills it, else Other.
  ColumnType ExprType(int from, int to) {
    Chain c;
    if (!ParseChain(from, to, c) || c.End() != to) return ColumnType::Other;
    return c.Count() == 1 ? Resolve(c.operands[0]) : c.type;
  }

  bool IsChainOperator(int i) const {
    if (i >= Size() || t_[i].type != TokType::Op || t_[i].len != 1 || Dead(i)) return false;
    const char16_t c = s_.at(t_[i].pos).unicode();
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '%';
  }

  // Operands joined by + - * / % at one level, from i; false when i begins
  // no operand. The type of a chain of one operand is left to Resolve.
  bool ParseChain(int i, int end, Chain& c) {
    c.operands.clear();
    c.ops.clear();
    c.type = ColumnType::Unknown;
    const Operand first = AtomAt(i, end);
    if (first.kind == AtomKind::None) return false;
    c.operands.push_back(first);
    int k = first.to;
    while (k < end && IsChainOperator(k)) {
      const Operand next = AtomAt(k + 1, end);
      if (next.kind == AtomKind::None || next.kind == AtomKind::Star) break;
      c.ops.push_back(k);
      c.operands.push_back(next);
      k = next.to;
    }
    if (c.Count() == 1) return true;
    c.type = ColumnType::Other;
    for (Operand& o : c.operands) {
      if (Resolve(o) == ColumnType::Money) c.type = ColumnType::Money;
    }
    return true;
  }

  void TypePass() {
    if (schema_) RoundWrites();
    Walk(0, Size());
    if (items_) CollectItems();
  }

  // ---- four decimals on the write

  // Values assigned to money columns (UPDATE ... SET, INSERT ... VALUES or
  // SELECT) are rounded to four decimals as the engines store them.
  void RoundWrites() {
    int first = 0;
    while (first < Size() && Dead(first)) ++first;
    if (Kwd(first, kUpdate)) {
      int k = first;
      while (k < Size() && !(Kwd(k, kSet) && !Dead(k))) {
        if (Op(k, u'(')) k = t_[k].match;
        ++k;
      }
      for (k = NextLive(k); IsName(k);) {
        int name = k;
        while (Op(name + 1, u'.') && IsName(name + 2)) name += 2;
        if (!Op(name + 1, u'=')) return;
        const int value = NextLive(name + 1);
        int e = value;
        for (; e < Size(); ++e) {
          if (Op(e, u'(')) {
            e = t_[e].match;
            continue;
          }
          if (Op(e, u',') || Kwd(e, kWhere) || Kwd(e, kFrom)) break;
        }
        if (ColumnTypeOf(name) == ColumnType::Money) RoundWrite(value, e);
        if (!Op(e, u',')) return;
        k = NextLive(e);
      }
      return;
    }
    if (!Kwd(first, kInsert)) return;
    int k = NextLive(first);
    if (Kwd(k, kInto)) k = NextLive(k);
    if (!IsName(k)) return;
    while (Op(k + 1, u'.') && IsName(k + 2)) k += 2;
    const QString table = NameOf(k);
    if (!schema_->HasTable(table)) return;
    k = NextLive(k);
    // The money columns by position.
    std::vector<bool> money;
    if (Op(k, u'(') && !Kwd(NextLive(k), kSelect)) {
      const int close = t_[k].match;
      for (int m = k + 1; m < close; ++m) {
        if (IsName(m)) money.push_back(schema_->TypeOf(table, NameOf(m)) == ColumnType::Money);
      }
      k = NextLive(close);
    } else {
      for (const QString& column : schema_->ColumnsOf(table))
        money.push_back(schema_->TypeOf(table, column) == ColumnType::Money);
    }
    if (std::find(money.begin(), money.end(), true) == money.end()) return;
    if (Kwd(k, kValues)) {
      for (k = NextLive(k); Op(k, u'(');) {
        const int close = t_[k].match;
        std::size_t position = 0;
        int start = k + 1;
        for (int m = start; m <= close; ++m) {
          if (Op(m, u'(') && m != k) {
            m = t_[m].match;
            continue;
          }
          if (Op(m, u',') || m == close) {
            if (position < money.size() && money[position]) RoundWrite(start, m);
            ++position;
            start = m + 1;
          }
        }
        k = NextLive(close);
        if (!Op(k, u',')) return;
        k = NextLive(k);
      }
      return;
    }
    bool parenthesized = false;
    if (Op(k, u'(')) {
      parenthesized = true;
      k = NextLive(k);
    }
    if (!Kwd(k, kSelect)) return;
    if (!levelsRead_) ReadLevels();
    const int l = levelOf_[k];
    if (parenthesized && levels_[l].from != k) return;
    if (!levels_[l].itemsRead) ReadItems(l);
    const std::vector<LevelItem> items = levels_[l].items;
    for (const LevelItem& item : items) {
      if (item.star) return;
    }
    for (std::size_t m = 0; m < items.size() && m < money.size(); ++m) {
      if (money[m]) RoundWrite(items[m].from, items[m].exprTo);
    }
  }

  // The value [from, to) written into a money column: rounded to four
  // decimals, unless it is a number that has no more.
  void RoundWrite(int from, int to) {
    while (from < to && Dead(from)) ++from;
    if (from >= to) return;
    if (NextLive(from) >= to) {
      if (Kwd(from, kNull)) return;
      if (t_[from].type == TokType::Num) {
        const QStringView number = Text(t_[from]);
        const qsizetype point = number.indexOf(u'.');
        if (!number.contains(u'e') && !number.contains(u'E') && !number.contains(u'x') &&
            (point < 0 || number.size() - point - 1 <= 4))
          return;
      }
    }
    Insert(from, kInsertBefore, QStringLiteral("tp_money("));
    Insert(to, kChainClose, QStringLiteral(")"));
  }

  // Rewrites money arithmetic and aggregates and checks comparisons of
  // date-time columns with texts in the tokens [from, to), one level.
  // decimal: [from, to) is a parenthesized operand of a money chain, where
  // arithmetic of numbers is reckoned in decimal too (m * (5.03 - 4.31)).
  void Walk(int from, int to, bool decimal = false) {
    Operand prev{};
    bool compare = false;   // prev is the left side of a comparison
    bool inSet = false;     // in UPDATE's SET list, where '=' assigns
    Operand between{};
    Chain c;
    int betweenLeft = 0;
    for (int k = from; k < to;) {
      if (Dead(k)) {
        ++k;
        continue;
      }
      if (IsComparison(k)) {
        compare = prev.kind != AtomKind::None && prev.to == k && !(inSet && Op(k, u'='));
        ++k;
        continue;
      }
      if (t_[k].type == TokType::Word) {
        switch (t_[k].kw) {
          case kSet: inSet = true; break;
          case kWhere: case kFrom: case kOn: case kHaving: inSet = false; break;
          case kNot: ++k; continue;  // NOT BETWEEN, NOT IN keep the left side
          case kBetween:
            if (prev.kind != AtomKind::None && (prev.to == k || (prev.to == k - 1 && Kwd(k - 1, kNot)))) {
              between = prev;
              betweenLeft = 2;
            }
            ++k;
            continue;
          case kIn:
            if (prev.kind != AtomKind::None && (prev.to == k || (prev.to == k - 1 && Kwd(k - 1, kNot))) &&
                Op(k + 1, u'('))
              CheckInList(prev, k + 1);
            break;
          default: break;
        }
      }
      if (!ParseChain(k, to, c)) {
        if (Op(k, u'(')) {
          Walk(k + 1, t_[k].match);
          k = t_[k].match + 1;
        } else {
          if (!Kwd(k, kAnd)) betweenLeft = 0;
          ++k;
        }
        prev = {};
        compare = false;
        continue;
      }
      const bool numbers = decimal && c.type == ColumnType::Other && c.operands[0].from == from && c.End() == to &&
                           std::all_of(c.operands.begin(), c.operands.end(), [](const Operand& o) {
                             return o.kind == AtomKind::Group || (o.kind == AtomKind::Other && o.type == ColumnType::Other);
                           });
      if (numbers) c.type = ColumnType::Money;
      EmitMoneyChain(c);
      for (Operand& o : c.operands) VisitOperand(o, c.type == ColumnType::Money && c.Count() > 1);
      Operand whole = c.Count() == 1 ? c.operands[0] : Operand{};
      if (c.Count() != 1) {
        whole.from = c.operands[0].from;
        whole.to = c.End();
        whole.kind = AtomKind::Other;
        whole.type = c.type;
        whole.resolved = true;
      }
      if (compare) CheckComparison(prev, whole);
      if (betweenLeft > 0) {
        CheckComparison(between, whole);
        --betweenLeft;
      }
      compare = false;
      prev = whole;
      k = whole.to;
    }
  }

  // A call, a parenthesized expression or a CASE: rewrite what is inside.
  void VisitOperand(Operand& o, bool inMoneyChain = false) {
    if (o.kind == AtomKind::Call) {
      const int open = o.at + 1, close = t_[open].match;
      const Kw kw = t_[o.at].kw;
      if (kw == kSum || kw == kAvg || kw == kMin || kw == kMax) {
        const ColumnType type = Resolve(o);
        if ((kw == kSum || kw == kAvg) && type == ColumnType::Money) {
          Replace(o.at, o.at + 1, kw == kSum ? QStringLiteral("tp_msum") : QStringLiteral("tp_mavg"));
        } else if ((kw == kMin || kw == kMax) && type == ColumnType::DateTime) {
          Insert(close + 1, kAttachAfter, QString(kCollateSuffix));
        }
      }
      Walk(open + 1, close);
      return;
    }
    if (o.kind == AtomKind::Group) {
      Walk(o.at + 1, t_[o.at].match, inMoneyChain);
      return;
    }
    if (o.kind == AtomKind::Case) Walk(o.at + 1, o.to - 1);
  }

  // Operands of one call of the money expression function (SQLite takes up
  // to 127 arguments); longer chains are split into a balanced tree of calls.
  static constexpr int kCallOperands = 64;

  char OpChar(int op) const { return static_cast<char>(s_.at(t_[op].pos).unicode()); }

  // a + b - c * d with a money operand: tp_mx('+-*+', a, b, c, d), reckoned
  // in decimal in the same order and precedence (see dialect_functions.cpp).
  // One call whatever the chain's length, so SQLite's parser sees no nesting
  // (beyond kCallOperands operands, a balanced tree of calls split at '+' or
  // '-', which exact decimal sums allow). Issue 11's closing note said that a
  // chain of more than 32 operands was "reckoned in parts of 32": that did
  // not hold. Its rewrite nested one tp_madd( per operator, which SQLite's
  // parser refused from about 31 operands, and from 33 the rewrite was
  // malformed (the first 32 operands rewritten twice); a split at 32 would
  // also have changed precedence before a '*'.
  void EmitMoneyChain(Chain& c) {
    if (c.type != ColumnType::Money) return;
    const int n = c.Count();
    bool any = false;
    for (int op : c.ops) any = any || Op(op, u'+') || Op(op, u'-') || Op(op, u'*');
    if (!any) return;
    chainOpen_.assign(static_cast<std::size_t>(n), QString());
    chainClose_.assign(static_cast<std::size_t>(n), 0);
    ChainCall(c, 0, n, '+');
    for (int k = 0; k < n; ++k) {
      if (!chainOpen_[k].isEmpty()) Insert(c.operands[k].from, kInsertBefore, chainOpen_[k]);
    }
    for (int op : c.ops) {
      Replace(op, op + 1, QStringLiteral(","));
      t_[op].flags |= kPlusDone;
    }
    for (int k = 0; k < n; ++k) {
      if (chainClose_[k] > 0) Insert(c.operands[k].to, kChainClose, QString(chainClose_[k], QLatin1Char(')')));
    }
  }

  // One call for operands [lo, hi) of c, the first taken with sign.
  void ChainCall(const Chain& c, int lo, int hi, char sign) {
    const int n = hi - lo;
    auto additive = [&](int j) { return Op(c.ops[j], u'+') || Op(c.ops[j], u'-'); };
    auto call = [&](const QByteArray& signature) {
      chainOpen_[lo] += QStringLiteral("tp_mx('") + QLatin1String(signature) + QStringLiteral("', ");
      ++chainClose_[hi - 1];
    };
    if (n > kCallOperands) {
      // Parts of about equal size, at '+' or '-' (or, in a chain of '*'
      // only, at '*'), each a call of its own.
      const int size = (n + kCallOperands - 2) / (kCallOperands - 1);
      bool products = true;
      for (int j = lo; j < hi - 1; ++j) products = products && Op(c.ops[j], u'*');
      std::vector<int> starts{lo};
      for (int j = lo; j < hi - 1; ++j) {
        if ((products || additive(j)) && j + 1 - starts.back() >= size) starts.push_back(j + 1);
      }
      if (starts.size() > 1) {
        QByteArray signature(1, products ? sign : '+');
        for (std::size_t p = 1; p < starts.size(); ++p) signature += products ? '*' : '+';
        call(signature);
        for (std::size_t p = 0; p < starts.size(); ++p) {
          const int end = p + 1 < starts.size() ? starts[p + 1] : hi;
          const char partSign = products ? '+' : p == 0 ? sign : OpChar(c.ops[starts[p] - 1]);
          ChainCall(c, starts[p], end, partSign);
        }
        return;
      }
    }
    QByteArray signature(1, sign);
    for (int j = lo; j < hi - 1; ++j) signature += OpChar(c.ops[j]);
    call(signature);
  }

  // A date-time column against a text that is no date-time: the engines fail
  // to convert the text, where a comparison of texts would match nothing.
  void CheckComparison(Operand& a, Operand& b) {
    Operand* column = a.kind == AtomKind::Column ? &a : b.kind == AtomKind::Column ? &b : nullptr;
    Operand* text = a.kind == AtomKind::Text ? &a : b.kind == AtomKind::Text ? &b : nullptr;
    if (!column || !text) return;
    int literal = text->from;
    while (t_[literal].type != TokType::Str && t_[literal].type != TokType::JetStr) ++literal;
    if (literal + 1 != text->to) return;  // a signed text is no plain text
    // The text between the quotes (a doubled quote inside makes it no date).
    const Tok& t = t_[literal];
    DateTimeParts p;
    if (ParseDateTime(reinterpret_cast<const char16_t*>(s_.constData() + t.pos + 1), t.len - 2, p)) return;
    if (Resolve(*column) != ColumnType::DateTime) return;
    throw DbError(kConversionFailed, QString::fromUtf8(kDateConversionDescription));
  }

  void CheckInList(Operand& column, int open) {
    const int close = t_[open].match;
    int k = open + 1;
    while (k < close) {
      Operand item = AtomAt(k, close);
      if (item.kind == AtomKind::None) return;
      if (item.to == close || Op(item.to, u',')) CheckComparison(column, item);
      k = item.to;
      while (k < close && !Op(k, u',')) {
        if (Op(k, u'(')) k = t_[k].match;
        ++k;
      }
      ++k;
    }
  }

  bool HasSign(const Operand& o) const {
    for (int q = o.from; q < o.at; ++q) {
      if (!Dead(q) && (Op(q, u'-') || Op(q, u'+'))) return true;
    }
    return false;
  }

  // Whether the column named at i is read through a derived table or CTE.
  bool ThroughDerived(int i) {
    if (!levelsRead_) ReadLevels();
    const int l = levelOf_[i];
    if (!levels_[l].sourcesRead) ReadSources(l);
    const bool qualified = i >= 2 && Op(i - 1, u'.') && IsName(i - 2);
    const QString qualifier = qualified ? NameOf(i - 2) : QString();
    for (const Source& src : levels_[l].sources) {
      if (qualified && !SameName(src.alias.isEmpty() ? src.name : src.alias, qualifier)) continue;
      if (src.derived >= 0) return true;
    }
    return false;
  }

  // The kinds of the first SELECT's result items, when one of them is a
  // money or date-time expression.
  void CollectItems() {
    int k = 0;
    while (k < Size() && Dead(k)) ++k;
    if (Kwd(k, kWith)) {
      // WITH x AS (...), ... SELECT: the statement's own SELECT.
      while (k < Size() && !Kwd(k, kSelect)) k = Op(k, u'(') ? t_[k].match + 1 : k + 1;
    }
    if (!Kwd(k, kSelect)) return;
    k = NextLive(k);
    if (Kwd(k, kDistinct) || Kwd(k, kAll) || Kwd(k, kDistinctRow)) k = NextLive(k);
    bool typed = false;
    while (k < Size()) {
      int e = k;
      for (; e < Size(); ++e) {
        if (Dead(e)) continue;
        if (Op(e, u'(')) {
          e = t_[e].match;
          continue;
        }
        if (Op(e, u',') || Kwd(e, kFrom) || Kwd(e, kWhere) || Kwd(e, kOrder) || Kwd(e, kGroup) ||
            Kwd(e, kInto) || IsCompoundOperator(e) || Op(e, u';'))
          break;
      }
      ResultItem item;
      Chain c;
      if (ParseChain(k, e, c)) {
        if (c.Count() == 1 && c.operands[0].kind == AtomKind::Star) {
          item.star = true;
        } else if (c.Count() > 1 || c.operands[0].kind != AtomKind::Column || HasSign(c.operands[0])) {
          // An expression, or a column with a sign (-m): SQLite declares no type for it.
          item.type = c.Count() == 1 ? Resolve(c.operands[0]) : c.type;
        } else if (schema_ && ThroughDerived(c.operands[0].at)) {
          // A column read through a derived table or CTE: SQLite declares no
          // type for an expression there (max(売上日時) as 最新日).
          item.type = ColumnTypeOf(c.operands[0].at);
        }
        typed = typed || item.type == ColumnType::Money || item.type == ColumnType::DateTime;
      }
      items_->push_back(item);
      if (e >= Size() || !Op(e, u',')) break;
      k = e + 1;
    }
    if (!typed) items_->clear();
  }

  // ------------------------------------------------------------ output

  void AppendToken(QString& out, int i) const {
    const Tok& t = t_[i];
    const QChar* d = s_.constData() + t.pos;
    switch (t.type) {
      case TokType::Word:
        if (t.flags & kFoldWidth) {
          const bool digitFirst = FoldWidth(d[0].unicode()) >= '0' && FoldWidth(d[0].unicode()) <= '9';
          if (digitFirst) out += QLatin1Char('"');
          for (int k = 0; k < t.len; ++k) out += QChar(FoldWidth(d[k].unicode()));
          if (digitFirst) out += QLatin1Char('"');
        } else if (t.kw == kDistinctRow) {
          out += QLatin1Char(' ');
        } else {
          out.append(d, t.len);
        }
        break;
      case TokType::QIdent: {
        // [name] or "name" -> "name", folded for width, '"' doubled.
        const char16_t close = d[0] == u'[' ? u']' : u'"';
        out += QLatin1Char('"');
        for (int k = 1; k < t.len - 1; ++k) {
          const char16_t c = d[k].unicode();
          if (c == close && d[k + 1].unicode() == close) ++k;
          if (c == '"') out += QLatin1Char('"');
          out += QChar(FoldWidth(c));
        }
        out += QLatin1Char('"');
        break;
      }
      case TokType::JetStr: {
        out += QLatin1Char('\'');
        for (int k = 1; k < t.len - 1; ++k) {
          const char16_t c = d[k].unicode();
          if (c == '"') ++k;  // "" inside
          if (c == '\'') out += QLatin1Char('\'');
          out += QChar(c);
        }
        out += QLatin1Char('\'');
        break;
      }
      case TokType::Date: {
        DateTimeParts p;
        if (!ParseDateTime(reinterpret_cast<const char16_t*>(d) + 1, t.len - 2, p, kAllowMonthFirst))
          throw DbError(kGeneralFailure,
                        QStringLiteral("クエリ式 '%1' の日付の構文エラーです。").arg(Text(t).toString()));
        char buf[32];
        const int n = FormatCanonical(p, buf);
        out += QLatin1Char('\'');
        out += QLatin1String(buf, n);
        out += QLatin1Char('\'');
        out += kCollateSuffix;
        break;
      }
      default:
        out.append(d, t.len);
        break;
    }
  }

  bool RewritesItself(const Tok& t) const {
    switch (t.type) {
      case TokType::QIdent:
      case TokType::JetStr:
      case TokType::Date: return true;
      case TokType::Word: return (t.flags & kFoldWidth) || t.kw == kDistinctRow;
      default: return false;
    }
  }

  // Copies the statement with the edits applied; text that no edit touches is
  // copied in runs.
  QString Emit() {
    std::sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) {
      if (a.from != b.from) return a.from < b.from;
      return a.kind != b.kind ? a.kind < b.kind : a.seq < b.seq;
    });
    QString out;
    out.reserve(s_.size() + 32 + static_cast<int>(edits_.size()) * 12);
    int copied = 0;  // the source before this position is in out (or dropped)
    auto copyTo = [&](int pos) {
      if (pos > copied) out.append(s_.constData() + copied, pos - copied);
      copied = pos;
    };
    auto endOf = [&](int i) { return t_[i].pos + t_[i].len; };
    std::size_t e = 0;
    const int n = Size();
    int i = 0;
    while (i < n) {
      const bool edited = e < edits_.size() && edits_[e].from == i;
      if (!edited && !RewritesItself(t_[i])) {
        ++i;
        continue;
      }
      // Text that closes the expression before the token stays next to it.
      if (edited && edits_[e].kind <= kChainClose && i > 0) {
        copyTo(endOf(i - 1));
        while (e < edits_.size() && edits_[e].from == i && edits_[e].kind <= kChainClose) out += edits_[e++].text;
      }
      copyTo(t_[i].pos);
      int replacedTo = -1;
      while (e < edits_.size() && edits_[e].from == i) {
        const Edit& ed = edits_[e++];
        out += ed.text;
        if (ed.kind == kReplace) replacedTo = std::max(replacedTo, ed.to);
      }
      if (replacedTo > i) {
        // Edits inside a replaced range are dropped with it.
        while (e < edits_.size() && edits_[e].from < replacedTo) ++e;
        i = replacedTo;
        copied = endOf(i - 1);
        continue;
      }
      if (RewritesItself(t_[i])) {
        AppendToken(out, i);
        copied = endOf(i);
      }
      ++i;
    }
    if (n > 0) copyTo(endOf(n - 1));
    while (e < edits_.size()) out += edits_[e++].text;
    return out;
  }

  const QString& s_;
  bool jet_;
  std::vector<Tok>& t_;
  std::vector<Edit>& edits_;
  std::vector<int>& stack_;
  std::vector<int>& plusAt_;
  bool needsTokenRewrite_ = false;
  Schema* schema_;
  std::vector<ResultItem>* items_;
  // The typed pass's view of the statement's query levels.
  std::vector<int>& levelOf_;
  std::vector<std::uint8_t>& memo_;  // types resolved, by token (groups, calls, columns, CASE)
  std::vector<Level> levels_;
  std::vector<Cte> ctes_;
  bool levelsRead_ = false;
  int depth_ = 0;
  std::vector<QString> chainOpen_;
  std::vector<int> chainClose_;
};

}  // namespace

QString Rewrite(const QString& sql, Dialect dialect) { return Rewrite(sql, dialect, nullptr, nullptr); }

QString Rewrite(const QString& sql, Dialect dialect, Schema* schema, std::vector<ResultItem>* items) {
  thread_local Scratch scratch;
  return Rewriter(sql, dialect, scratch, schema, items).Run();
}

}  // namespace db::dialect
