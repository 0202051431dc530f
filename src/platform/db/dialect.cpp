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
};

class Rewriter {
 public:
  Rewriter(const QString& sql, Dialect dialect, Scratch& scratch, Schema* schema, std::vector<ResultItem>* items)
      : s_(sql), jet_(dialect == Dialect::Jet), t_(scratch.toks), edits_(scratch.edits),
        stack_(scratch.stack), plusAt_(scratch.plusAt), schema_(schema), items_(items) {}

  QString Run() {
    t_.clear();
    edits_.clear();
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
    if (!ddl && ((tokenizer.sawComparison && tokenizer.sawText) || tokenizer.sawArith || tokenizer.sawAggregate ||
                 (tokenizer.sawCast && items_ && Kwd(NextLive(-1), kSelect))))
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
  enum class AtomKind : std::uint8_t { None, Column, Call, Group, Text, Star, Other };
  // Left uninitialized by default (chains hold many); Operand{} is none.
  struct Operand {
    int from;
    int to;  // exclusive
    AtomKind kind;
    ColumnType type;  // of a column, call or group: when resolved
    bool resolved;
    int at;  // Column: its name; Call: the function's name; Group: the '('
  };

  // Operands joined by operators at one level. A longer chain is taken as
  // several (its first part is reckoned alone).
  static constexpr int kMaxChain = 32;
  struct Chain {
    Operand operands[kMaxChain];
    int ops[kMaxChain];  // ops[k]: the operator between operands[k] and operands[k + 1]
    int count = 0;       // operands
    ColumnType type = ColumnType::Unknown;
    int End() const { return operands[count - 1].to; }
  };

  QString NameOf(int i) const {
    const Tok& t = t_[i];
    const QChar* d = s_.constData() + t.pos;
    const bool quoted = t.type == TokType::QIdent;
    const char16_t close = quoted && d[0] == u'[' ? u']' : u'"';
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

  // The tables the statement names (after FROM, JOIN, UPDATE, INTO, DELETE).
  void CollectTables() {
    for (int i = 0; i < Size(); ++i) {
      if (Dead(i) || t_[i].type != TokType::Word) continue;
      const Kw k = t_[i].kw;
      if (k != kFrom && k != kJoin && k != kUpdate && k != kInto && k != kDelete) continue;
      int j = NextLive(i);
      if (k == kDelete) {
        if (Op(j, u'*')) j = NextLive(j);
        if (Kwd(j, kFrom)) continue;
      }
      while (IsName(j)) {
        while (Op(j + 1, u'.') && IsName(j + 2)) j += 2;
        const QString name = NameOf(j);
        if (!tables_.contains(name, Qt::CaseInsensitive) && schema_->HasTable(name)) tables_ << name;
        j = NextLive(j);
        if (k != kFrom) break;
        if (Kwd(j, kAs)) j = NextLive(j);
        if (IsName(j)) j = NextLive(j);  // the alias
        if (!Op(j, u',')) break;
        j = NextLive(j);
      }
    }
  }

  // The type of an operand, found when first asked for.
  ColumnType Resolve(Operand& o) {
    if (o.resolved) return o.type;
    o.resolved = true;
    switch (o.kind) {
      case AtomKind::Column: return o.type = ColumnTypeOf(o.at);
      case AtomKind::Call: return o.type = CallType(o.at);
      case AtomKind::Group: return o.type = ExprType(o.at + 1, t_[o.at].match);
      default: return o.type;
    }
  }

  ColumnType ColumnTypeOf(int name) {
    if (!schema_) return ColumnType::Unknown;
    if (!tablesCollected_) {
      tablesCollected_ = true;
      CollectTables();
    }
    if (tables_.isEmpty()) return ColumnType::Unknown;
    const QString column = NameOf(name);
    if (name >= 2 && Op(name - 1, u'.') && IsName(name - 2)) {
      const QString qualifier = NameOf(name - 2);
      for (const QString& t : tables_) {
        if (t.compare(qualifier, Qt::CaseInsensitive) == 0) return schema_->TypeOf(t, column);
      }
    }
    ColumnType found = ColumnType::Unknown;
    for (const QString& t : tables_) {
      const ColumnType c = schema_->TypeOf(t, column);
      if (c == ColumnType::DateTime || c == ColumnType::Money) return c;
      if (c == ColumnType::Other) found = c;
    }
    return found;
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
      o.kind = AtomKind::Other;
      o.type = ColumnType::Other;
      o.resolved = true;
      return o;
    }
    if (t.type == TokType::Word && i + 1 < end && Op(i + 1, u'(') && !Dead(i + 1)) {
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
    return c.count == 1 ? Resolve(c.operands[0]) : c.type;
  }

  bool IsChainOperator(int i) const {
    if (i >= Size() || t_[i].type != TokType::Op || t_[i].len != 1 || Dead(i)) return false;
    const char16_t c = s_.at(t_[i].pos).unicode();
    return c == '+' || c == '-' || c == '*' || c == '/' || c == '%';
  }

  // Operands joined by + - * / % at one level, from i; false when i begins
  // no operand. The type of a chain of one operand is left to Resolve.
  bool ParseChain(int i, int end, Chain& c) {
    c.operands[0] = AtomAt(i, end);
    if (c.operands[0].kind == AtomKind::None) return false;
    c.count = 1;
    int k = c.operands[0].to;
    while (k < end && c.count < kMaxChain && IsChainOperator(k)) {
      Operand next = AtomAt(k + 1, end);
      if (next.kind == AtomKind::None || next.kind == AtomKind::Star) break;
      c.ops[c.count - 1] = k;
      c.operands[c.count++] = next;
      k = next.to;
    }
    if (c.count == 1) return true;
    c.type = ColumnType::Other;
    for (int m = 0; m < c.count; ++m) {
      if (Resolve(c.operands[m]) == ColumnType::Money) c.type = ColumnType::Money;
    }
    return true;
  }

  void TypePass() {
    Walk(0, Size());
    if (items_) CollectItems();
  }

  // Rewrites money arithmetic and aggregates and checks comparisons of
  // date-time columns with texts in the tokens [from, to), one level.
  void Walk(int from, int to) {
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
      EmitMoneyChain(c);
      for (int m = 0; m < c.count; ++m) VisitOperand(c.operands[m]);
      Operand whole = c.count == 1 ? c.operands[0] : Operand{};
      if (c.count != 1) {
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
  void VisitOperand(Operand& o) {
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
      Walk(o.at + 1, t_[o.at].match);
      return;
    }
    int i = o.from;
    while (i < o.to && (Dead(i) || Op(i, u'-') || Op(i, u'+'))) ++i;
    if (Kwd(i, kCase)) Walk(i + 1, o.to - 1);
  }

  // a + b - c * d with a money operand: tp_madd(tp_msub(a, b), tp_mmul(c, d))
  // in the same left-to-right order; '/' and '%' stay as they are.
  void EmitMoneyChain(Chain& c) {
    if (c.type != ColumnType::Money) return;
    const int n = c.count - 1;
    bool any = false;
    for (int j = 0; j < n; ++j) any = any || Op(c.ops[j], u'+') || Op(c.ops[j], u'-') || Op(c.ops[j], u'*');
    if (!any) return;
    auto additive = [&](int j) { return Op(c.ops[j], u'+') || Op(c.ops[j], u'-'); };
    // The end of the term that operand k belongs to.
    auto termEnd = [&](int k) {
      while (k < n && !additive(k)) ++k;
      return c.operands[k].to;
    };
    const int first = c.operands[0].from;
    for (int j = n - 1; j >= 0; --j) {
      if (additive(j)) Insert(first, kInsertBefore, Op(c.ops[j], u'+') ? QStringLiteral("tp_madd(") : QStringLiteral("tp_msub("));
    }
    int termStart = 0;
    for (int j = 0; j <= n; ++j) {
      if (j < n && !additive(j)) continue;
      // the term: operands termStart .. j
      for (int m = j - 1; m >= termStart; --m) {
        if (Op(c.ops[m], u'*')) Insert(c.operands[termStart].from, kInsertBefore, QStringLiteral("tp_mmul("));
      }
      termStart = j + 1;
    }
    for (int j = 0; j < n; ++j) {
      const int op = c.ops[j];
      if (!additive(j) && !Op(op, u'*')) continue;
      Replace(op, op + 1, QStringLiteral(","));
      t_[op].flags |= kPlusDone;
      Insert(additive(j) ? termEnd(j + 1) : c.operands[j + 1].to, kChainClose, QStringLiteral(")"));
    }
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

  // The kinds of the first SELECT's result items, when one of them is a
  // money or date-time expression.
  void CollectItems() {
    int k = 0;
    while (k < Size() && Dead(k)) ++k;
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
        if (c.count == 1 && c.operands[0].kind == AtomKind::Star) {
          item.star = true;
        } else if (c.count > 1 || c.operands[0].kind != AtomKind::Column) {
          item.type = c.count == 1 ? Resolve(c.operands[0]) : c.type;
          typed = typed || item.type == ColumnType::Money || item.type == ColumnType::DateTime;
        }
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
  QStringList tables_;
  bool tablesCollected_ = false;
};

}  // namespace

QString Rewrite(const QString& sql, Dialect dialect) { return Rewrite(sql, dialect, nullptr, nullptr); }

QString Rewrite(const QString& sql, Dialect dialect, Schema* schema, std::vector<ResultItem>* items) {
  thread_local Scratch scratch;
  return Rewriter(sql, dialect, scratch, schema, items).Run();
}

}  // namespace db::dialect
