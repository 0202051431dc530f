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
  kCast, kConvert, kGetdate, kNow, kCdate, kFormat,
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
    {"format", kFormat}, {"char", kChar}, {"nchar", kNchar}, {"varchar", kVarchar},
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
    case kFormat: case kChar: case kNchar: case kVarchar: case kNvarchar: case kMoney:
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
      } else if (c == '"') {
        i = SkipQuoted(d, n, i, u'"');
        Push(start, i, jet_ ? TokType::JetStr : TokType::QIdent);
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
        Push(start, i, TokType::Op).opClass = ClassOf(d + start, i - start);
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
  Rewriter(const QString& sql, Dialect dialect, Scratch& scratch)
      : s_(sql), jet_(dialect == Dialect::Jet), t_(scratch.toks), edits_(scratch.edits),
        stack_(scratch.stack), plusAt_(scratch.plusAt) {}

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
    if (tokenizer.sawTop) TopPass();
    MainPass();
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
        case TokType::QIdent:
        case TokType::JetStr:
        case TokType::Date:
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
          out += QLatin1String("DISTINCT");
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
};

}  // namespace

QString Rewrite(const QString& sql, Dialect dialect) {
  thread_local Scratch scratch;
  return Rewriter(sql, dialect, scratch).Run();
}

}  // namespace db::dialect
