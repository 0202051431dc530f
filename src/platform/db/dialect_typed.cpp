// The rewriter's typed pass: money and date-time operands found through the
// query levels and the schema, four decimals on money writes, money chains,
// date-time comparisons, and the types of a query's result items.

#include "platform/db/dialect_rewriter.h"

namespace db::dialect::rewriter {

QString Rewriter::NameOf(int i) const {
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

bool Rewriter::IsName(int i) const {
  if (i < 0 || i >= Size() || Dead(i)) return false;
  const Tok& t = t_[i];
  return t.type == TokType::QIdent || (t.type == TokType::Word && !IsBoundaryKeyword(t.kw));
}

// The level of each token, the levels, and the statement's CTEs.
void Rewriter::ReadLevels() {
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
      levels_[cur].nextMember = static_cast<int>(levels_.size());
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
int Rewriter::LevelAtOpen(int open) const {
  const int next = NextLive(open);
  if (next >= Size()) return -1;
  const int l = levelOf_[next];
  return levels_[l].from == open + 1 ? l : -1;
}

void Rewriter::ReadSources(int l) {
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
      case kUpdate: {
        int j = NextLive(k);
        if (Kwd(j, kOr)) j = NextLive(NextLive(j));  // UPDATE OR REPLACE t
        k = SourcesAt(l, j, false) - 1;
        break;
      }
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
int Rewriter::SourcesAt(int l, int j, bool list) {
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
void Rewriter::ReadItems(int l) {
  Level& level = levels_[l];
  level.itemsRead = true;
  // The level's SELECT (after INSERT INTO t (...) or WITH ... AS (...)).
  int k = level.from;
  while (k < level.to && !(Kwd(k, kSelect) && !Dead(k))) k = Op(k, u'(') ? t_[k].match + 1 : k + 1;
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
ColumnType Rewriter::SourceColumn(const Source& src, const QString& column, bool& found) {
  if (src.derived < 0) {
    const ColumnType t = schema_->TypeOf(src.name, column);
    found = t != ColumnType::Unknown;
    return t;
  }
  found = false;
  // Each column of a derived table or CTE is resolved once: a chain of CTEs
  // that each read the one before through two sources asks the same
  // columns of it again and again.
  const int d = src.derived;
  if (const auto memo = levels_[d].asSource.constFind(column); memo != levels_[d].asSource.constEnd()) {
    found = memo->first;
    return memo->second;
  }
  if (depth_ > 32) return ColumnType::Unknown;  // a CTE that names itself
  ++depth_;
  ColumnType type = ColumnType::Unknown;
  if (!levels_[d].itemsRead) ReadItems(d);
  if (src.columnList >= 0) {
    int position = 0;
    const int close = t_[src.columnList].match;
    for (int k = src.columnList + 1; k < close; ++k) {
      if (Op(k, u',')) ++position;
      else if (IsName(k) && SameName(NameOf(k), column)) {
        found = true;
        type = MemberItemType(d, static_cast<std::size_t>(position));
        break;
      }
    }
  } else {
    const std::size_t count = levels_[d].items.size();
    for (std::size_t m = 0; m < count && !found; ++m) {
      const LevelItem item = levels_[d].items[m];
      if (item.star) {
        type = LookUp(d, item.qualifier.isEmpty() ? nullptr : &item.qualifier, column, found, true);
        if (levels_[d].nextMember >= 0) type = ColumnType::Unknown;  // the other members' columns by position
      } else if (SameName(item.name, column)) {
        found = true;
        type = MemberItemType(d, m);
      }
    }
  }
  --depth_;
  levels_[d].asSource.insert(column, {found, type});
  return type;
}

// The type of the result column at position of the query level l and of
// the other members of its compound (UNION, EXCEPT, INTERSECT): the engines
// give a compound's column the type of highest precedence among its
// members' items, so money when one of them is money, not known when one
// of them is not known or a star.
ColumnType Rewriter::MemberItemType(int l, std::size_t position) {
  ColumnType type = ColumnType::Unknown;
  for (int member = l; member >= 0; member = levels_[member].nextMember) {
    if (!levels_[member].itemsRead) ReadItems(member);
    const std::vector<LevelItem>& items = levels_[member].items;
    if (position >= items.size() || items[position].star) return ColumnType::Unknown;
    const LevelItem item = items[position];
    const ColumnType t = ExprType(item.from, item.exprTo);
    if (t == ColumnType::Money) return t;
    if (member == l || t == ColumnType::Unknown) type = t;
    else if (type != ColumnType::Unknown && t != type) type = ColumnType::Other;
  }
  return type;
}

// The kinds of the columns a star of level l stands for (all its sources,
// or the one the qualifier names), in order; false when the width of one
// is not known.
bool Rewriter::StarColumns(int l, const QString* qualifier, std::vector<ResultItem>& out) {
  if (!levels_[l].sourcesRead) ReadSources(l);
  const std::vector<Source> sources = levels_[l].sources;
  for (const Source& src : sources) {
    if (qualifier && !SameName(src.alias.isEmpty() ? src.name : src.alias, *qualifier)) continue;
    if (!SourceColumns(src, out)) return false;
    if (qualifier) return true;
  }
  return !qualifier && !sources.empty();
}

// The kinds of a source's columns: a table's are declared (Unknown here),
// a derived table's or CTE's are those of its result items. Each level is
// read once; a result wider than SQLite allows is not read.
bool Rewriter::SourceColumns(const Source& src, std::vector<ResultItem>& out) {
  constexpr std::size_t kMaxColumns = 2000;
  if (src.derived < 0) {
    const qsizetype n = schema_->ColumnsOf(src.name).size();
    if (n == 0) return false;
    out.insert(out.end(), static_cast<std::size_t>(n), ResultItem{});
    return out.size() <= kMaxColumns;
  }
  Level& level = levels_[src.derived];
  if (level.columnsState == kColumnsUnread) {
    level.columnsState = kColumnsReading;  // a CTE that names itself
    if (!level.itemsRead) ReadItems(src.derived);
    const std::vector<LevelItem> items = levels_[src.derived].items;
    std::vector<ResultItem> columns;
    bool known = !items.empty();
    const bool compound = levels_[src.derived].nextMember >= 0;
    for (std::size_t position = 0; position < items.size(); ++position) {
      const LevelItem& item = items[position];
      if (!known) break;
      if (item.star) {
        // A compound's columns are its members' by position.
        known = !compound && StarColumns(src.derived, item.qualifier.isEmpty() ? nullptr : &item.qualifier, columns);
      } else {
        columns.push_back(ResultItem{false, MemberItemType(src.derived, position)});
      }
      known = known && columns.size() <= kMaxColumns;
    }
    Level& read = levels_[src.derived];
    read.columns = std::move(columns);
    read.columnsState = known ? kColumnsRead : kColumnsUnknown;
  }
  const Level& read = levels_[src.derived];
  if (read.columnsState != kColumnsRead) return false;
  out.insert(out.end(), read.columns.begin(), read.columns.end());
  return out.size() <= kMaxColumns;
}

// A column at level l (and the levels around it when it is none of
// theirs); a name more than one source of a level has is not typed.
ColumnType Rewriter::LookUp(int l, const QString* qualifier, const QString& column, bool& found, bool thisLevelOnly) {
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
    // No source has it: the alias of a result item of the level (SQLite
    // takes one in WHERE, ORDER BY and their expressions), typed by its
    // expression.
    if (!levels_[l].itemsRead) ReadItems(l);
    const std::vector<LevelItem> items = levels_[l].items;
    for (const LevelItem& item : items) {
      // An alias: AS name, or a name right after the expression.
      const bool alias = item.exprTo > item.from && (Kwd(item.exprTo, kAs) || IsName(item.exprTo));
      if (item.star || !alias || !SameName(item.name, column) || depth_ > 32) continue;
      ++depth_;
      const ColumnType t = ExprType(item.from, item.exprTo);
      --depth_;
      found = true;
      return t;
    }
  }
  return ColumnType::Unknown;
}

std::uint8_t& Rewriter::Memo(int i) {
  if (memo_.empty()) memo_.assign(static_cast<std::size_t>(Size()), kNotResolved);
  return memo_[static_cast<std::size_t>(i)];
}

// The type of an operand, found when first asked for (once per token).
ColumnType Rewriter::Resolve(Operand& o) {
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
                           : o.kind == AtomKind::Group ? GroupType(o.at)
                                                       : CaseType(o.at, o.to);
      Memo(o.at) = static_cast<std::uint8_t>(t);
      return o.type = t;
    }
    default: return o.type;
  }
}

ColumnType Rewriter::ColumnTypeOf(int name) {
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
int Rewriter::CaseEnd(int i, int end) const {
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
ColumnType Rewriter::CaseType(int i, int end) {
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
      else if (t == ColumnType::Unknown && type != ColumnType::Money) type = ColumnType::Unknown;
      else if (t == ColumnType::DateTime && type == ColumnType::Other) type = ColumnType::DateTime;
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
Rewriter::Operand Rewriter::AtomAt(int i, int end) {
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
int Rewriter::FirstArgumentEnd(int open) const {
  const int close = t_[open].match;
  for (int k = open + 1; k < close; ++k) {
    if (Op(k, u'(')) k = t_[k].match;
    else if (Op(k, u',')) return k;
  }
  return close;
}

ColumnType Rewriter::CallType(int i) {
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
      // The value of one of the arguments: money when one of them is (the
      // engines take the type of highest precedence), not known when one
      // of them is not, else the first one's.
      int from = Kwd(open + 1, kDistinct) || Kwd(open + 1, kAll) ? open + 2 : open + 1;
      ColumnType type = ColumnType::Other;
      for (bool first = true; from < close; first = false) {
        int to = from;
        while (to < close && !Op(to, u',')) to = Op(to, u'(') ? t_[to].match + 1 : to + 1;
        const ColumnType t = ExprType(from, to);
        if (t == ColumnType::Money) return t;
        if (first || t == ColumnType::Unknown) type = t;
        from = to + 1;
      }
      return type;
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

ColumnType Rewriter::TypeOfTypeName(int i) const {
  if (Kwd(i, kMoney) || Kwd(i, kSmallmoney)) return ColumnType::Money;
  if (Kwd(i, kDatetime) || Kwd(i, kSmalldatetime)) return ColumnType::DateTime;
  return ColumnType::Other;
}

// A parenthesized expression's type; a scalar sub-query has the type of its
// one result item.
ColumnType Rewriter::GroupType(int open) {
  const int close = t_[open].match;
  if (schema_ && !levelsRead_) ReadLevels();
  const int l = schema_ ? LevelAtOpen(open) : -1;
  if (l < 0) return ExprType(open + 1, close);
  if (!levels_[l].itemsRead) ReadItems(l);
  const std::vector<LevelItem>& items = levels_[l].items;
  if (items.size() != 1 || items[0].star || levels_[l].to != close) return ColumnType::Other;
  return ExprType(items[0].from, items[0].exprTo);
}

// The type of the expression [from, to): a chain that fills it, else Other.
ColumnType Rewriter::ExprType(int from, int to) {
  Chain c;
  if (!ParseChain(from, to, c) || c.End() != to) return ColumnType::Other;
  return c.Count() == 1 ? Resolve(c.operands[0]) : c.type;
}

bool Rewriter::IsChainOperator(int i) const {
  if (i >= Size() || t_[i].type != TokType::Op || t_[i].len != 1 || Dead(i)) return false;
  const char16_t c = s_.at(t_[i].pos).unicode();
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '%';
}

// Operands joined by + - * / % at one level, from i; false when i begins
// no operand. The type of a chain of one operand is left to Resolve.
bool Rewriter::ParseChain(int i, int end, Chain& c) {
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

void Rewriter::TypePass() {
  if (schema_) RoundWrites();
  // A query's own result items are rounded where they are reckoned; not a
  // compound's, whose members are compared with each other exact.
  roundItems_ = schema_ && items_ && !sawCompound_ && IsQuery();
  Walk(0, Size());
  if (items_) CollectItems();
}

// Values assigned to money columns (UPDATE ... SET, INSERT ... VALUES or
// SELECT) are rounded to four decimals as the engines store them.
void Rewriter::RoundWrites() {
  int first = 0;
  while (first < Size() && Dead(first)) ++first;
  if (Kwd(first, kWith)) first = AfterCtes(first);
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
      // The column's type is asked only for a value that would be rounded.
      if (NeedsRounding(value, e) && ColumnTypeOf(name) == ColumnType::Money) RoundWrite(value, e);
      if (!Op(e, u',')) return;
      k = NextLive(e);
    }
    return;
  }
  const bool replace = WordIs(first, "replace");
  if (!Kwd(first, kInsert) && !replace) return;
  int k = NextLive(first);
  const bool orClause = Kwd(k, kOr);  // INSERT OR REPLACE, OR IGNORE, ...
  if (orClause) k = NextLive(NextLive(k));
  if (Kwd(k, kInto)) k = NextLive(k);
  if (!IsName(k)) return;
  while (Op(k + 1, u'.') && IsName(k + 2)) k += 2;
  const QString table = NameOf(k);
  if (!schema_->HasTable(table)) return;
  const int target = k;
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
  // Forms neither engine has, whose writes the pass does not follow (an
  // upsert's DO UPDATE, a replaced row): refused on a table with money.
  bool upsert = false;
  for (int i = target; i + 1 < Size() && !upsert; ++i) upsert = Kwd(i, kOn) && WordIs(NextLive(i), "conflict");
  if (replace || orClause || upsert)
    throw DbError(kGeneralFailure,
                  QStringLiteral("Money arithmetic: %1 into a table with money columns is not supported; use INSERT, "
                                 "UPDATE and DELETE.")
                      .arg(upsert ? QStringLiteral("INSERT ... ON CONFLICT") : replace ? QStringLiteral("REPLACE")
                                                                                       : QStringLiteral("INSERT OR ...")));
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
  // Every member of a compound writes its own rows.
  for (int member = l; member >= 0; member = levels_[member].nextMember) RoundSelectWrites(member, money);
}

// The values the SELECT of level l writes into the money columns of an
// INSERT (money: by position), rounded; refused where a star would write
// another value than a table's money column.
void Rewriter::RoundSelectWrites(int l, const std::vector<bool>& money) {
  if (!levels_[l].itemsRead) ReadItems(l);
  const std::vector<LevelItem> items = levels_[l].items;
  // The select's columns by position: an item's expression, or a column a
  // star stands for, which is written as it is read. That is exact only for
  // a money column of a table (rounded when it was written); any other
  // value a star would write into a money column is refused.
  struct Written {
    int from = -1, to = -1;  // the item's expression; -1 for a star's column
    bool money = false;      // a star's column: a table's money column
  };
  std::vector<Written> written;
  for (const LevelItem& item : items) {
    if (!item.star) {
      written.push_back({item.from, item.exprTo, false});
      continue;
    }
    if (!levels_[l].sourcesRead) ReadSources(l);
    bool known = false;
    for (const Source& src : levels_[l].sources) {
      if (!item.qualifier.isEmpty() && !SameName(src.alias.isEmpty() ? src.name : src.alias, item.qualifier))
        continue;
      if (src.derived < 0) {
        const QStringList columns = schema_->ColumnsOf(src.name);
        known = !columns.isEmpty();
        for (const QString& column : columns)
          written.push_back({-1, -1, schema_->TypeOf(src.name, column) == ColumnType::Money});
      } else {
        std::vector<ResultItem> kinds;  // a derived table's columns: only their number matters
        known = SourceColumns(src, kinds);
        written.insert(written.end(), kinds.size(), Written{});
      }
      if (!known || !item.qualifier.isEmpty()) break;
    }
    if (!known) {
      written.clear();
      break;
    }
  }
  for (std::size_t m = 0; m < money.size(); ++m) {
    if (!money[m]) continue;
    if (written.empty())
      throw DbError(kGeneralFailure,
                    QStringLiteral("Money arithmetic: INSERT ... SELECT * into a table with money columns, "
                                   "from a source whose columns cannot be told, is not supported; name the "
                                   "columns of the SELECT."));
    if (m >= written.size()) break;  // fewer values than columns: the engine's own error
    if (written[m].from >= 0) {
      RoundWrite(written[m].from, written[m].to);
    } else if (!written[m].money) {
      throw DbError(kGeneralFailure,
                    QStringLiteral("Money arithmetic: INSERT ... SELECT * writing a value that is not a table's "
                                   "money column into a money column is not supported; name the columns of the "
                                   "SELECT."));
    }
  }
}

// The token after the CTEs of WITH at first: the statement they serve.
int Rewriter::AfterCtes(int first) const {
  int k = NextLive(first);
  if (WordIs(k, "recursive")) k = NextLive(k);
  while (IsName(k)) {
    k = NextLive(k);
    if (Op(k, u'(')) k = NextLive(t_[k].match);
    if (!Kwd(k, kAs)) return k;
    k = NextLive(k);
    if (Kwd(k, kNot)) k = NextLive(k);
    if (WordIs(k, "materialized")) k = NextLive(k);
    if (!Op(k, u'(')) return k;
    k = NextLive(t_[k].match);
    if (!Op(k, u',')) return k;
    k = NextLive(k);
  }
  return k;
}

// The value [from, to) written into a money column: rounded to four
// decimals, unless it is a number that has no more.
void Rewriter::RoundWrite(int from, int to) {
  while (from < to && Dead(from)) ++from;
  if (!NeedsRounding(from, to)) return;
  exactRanges_.emplace_back(from, to);  // a chain there hands tp_money its exact value
  Insert(from, kInsertBefore, QStringLiteral("tp_money("));
  Insert(to, kChainClose, QStringLiteral(")"));
}

// Whether the value [from, to) may have more than four decimals: not NULL,
// a number written with at most four, nor a CAST or convert to money.
bool Rewriter::NeedsRounding(int from, int to) {
  while (from < to && Dead(from)) ++from;
  if (from >= to) return false;
  if (NextLive(from) >= to) {
    if (Kwd(from, kNull)) return false;
    if (t_[from].type == TokType::Num) {
      const QStringView number = Text(t_[from]);
      const qsizetype point = number.indexOf(u'.');
      if (!number.contains(u'e') && !number.contains(u'E') && !number.contains(u'x') &&
          (point < 0 || number.size() - point - 1 <= 4))
        return false;
    }
  }
  return !((Kwd(from, kCast) || Kwd(from, kConvert)) && Op(from + 1, u'(') && NextLive(t_[from + 1].match) >= to &&
           CallType(from) == ColumnType::Money);
}

// Rewrites money arithmetic and aggregates and checks comparisons of
// date-time columns with texts in the tokens [from, to), one level.
// decimal: [from, to) is a parenthesized operand of a money chain, where
// arithmetic of numbers is reckoned in decimal too (m * (5.03 - 4.31)).
void Rewriter::Walk(int from, int to, bool decimal, char exact) {
  Operand prev{};
  bool compare = false;   // prev is the left side of a comparison
  bool inSet = false;     // in UPDATE's SET list, where '=' assigns
  bool inItems = false;   // in the result list of the statement's own query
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
        case kSelect: inItems = from == 0 && roundItems_; break;
        case kWhere: case kFrom: case kOn: case kHaving: case kGroup: case kOrder: inSet = inItems = false; break;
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
    // A parenthesized operand of a money chain is reckoned by the layer
    // too, whatever it names: SQLite would divide its whole numbers by zero
    // to a Null, and its numbers with decimals in floating point.
    const bool fills = decimal && c.operands[0].from == from && c.End() == to;
    if (c.Count() > 1 || (fills && exact == 'y')) ReckonChain(c, fills, exact, inItems);
    const bool reckoned = (c.type == ColumnType::Money && c.Count() > 1) || fills;
    // A group's value goes on exact only straight into the layer's call.
    const char exactChild = c.Count() > 1 ? (c.type == ColumnType::Money ? 'x' : 0) : fills ? exact : 0;
    for (Operand& o : c.operands) VisitOperand(o, reckoned, exactChild);
    Operand whole = c.Count() == 1 ? c.operands[0] : Operand{};
    if (c.Count() != 1) {
      whole.from = c.operands[0].from;
      whole.to = c.End();
      whole.kind = AtomKind::Other;
      whole.type = c.type;
      whole.resolved = true;
    }
    if (schema_ && !fills && whole.kind != AtomKind::Star) GuardChain(c, from > 0 && Op(from - 1, u'(') ? from - 1 : -1);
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

// A chain of Walk's (kept out of its frame, which deep nesting repeats):
// refused when it reckons with a value whose kind is not known where money
// may be involved; reckoned by the layer when it is money or fills a
// parenthesized operand of a money chain; its call told where its value
// goes: to another money function, exact, or read as a result item of the
// statement, rounded once where it is reckoned.
void Rewriter::ReckonChain(Chain& c, bool fills, char exact, bool inItems) {
  if (schema_ && c.Count() > 1) {
    for (Operand& o : c.operands) {
      if (Resolve(o) == ColumnType::Unknown && (fills || TouchesMoney()))
        RefuseMoney(o.from, o.to, QStringLiteral("arithmetic with a value whose kind cannot be told"));
    }
  }
  // A chain that fills a value that goes to tp_money (a write, a CAST),
  // tp_msum or tp_mavg is reckoned by the layer too, money or not.
  // (A chain of '+' alone joins texts, as the engines do: tp_mx does so.)
  const bool toMoney = IsExactRange(c.operands[0].from, c.End());
  if ((fills || toMoney) && c.Count() > 1) c.type = ColumnType::Money;
  if (fills && exact == 'y' && c.Count() == 1 && c.operands[0].kind != AtomKind::Group) {
    // Negated on its way (the sign before its parenthesis moved inside).
    const char kind = Resolve(c.operands[0]) == ColumnType::Money ? 'm' : 'n';
    Insert(c.operands[0].from, kInsertBefore, QStringLiteral("tp_mx('y+%1', ").arg(QLatin1Char(kind)));
    Insert(c.operands[0].to, kChainClose, QStringLiteral(")"));
    return;
  }
  char result = 0;
  if (c.type == ColumnType::Money && c.Count() > 1) {
    if (exact && fills) {
      result = exact;
    } else if (toMoney) {
      result = 'x';
    } else if (inItems) {
      const int before = PrevLive(c.operands[0].from);
      int after = c.End();
      while (after < Size() && Dead(after)) ++after;
      if ((Kwd(before, kSelect) || Kwd(before, kDistinct) || Kwd(before, kAll) || Op(before, u',')) &&
          (after >= Size() || Op(after, u',') || Kwd(after, kFrom) || Kwd(after, kAs) || IsName(after)))
        result = 'r';
    }
  }
  EmitMoneyChain(c, result);
}

// The value of a chain of Walk's where it stands (open: the parenthesis of
// Walk's level), when it is money or perhaps money. Where it stands is
// looked at first: most values stand where any kind may, and a single
// column's type is then not asked at all.
void Rewriter::GuardChain(Chain& c, int open) {
  const int from = c.operands[0].from, to = c.End();
  // A literal is never money; and a single value can stand where money is
  // refused only next to a function or an operator (arithmetic makes a chain).
  if (c.Count() == 1 && (!singlesMatter_ || (c.operands[0].resolved && c.operands[0].type != ColumnType::Money)))
    return;
  if (c.Count() == 1 && !GuardValue(from, to, open, kAsk)) return;
  const ColumnType type = c.Count() == 1 ? Resolve(c.operands[0]) : c.type;
  if (type == ColumnType::Money) GuardValue(from, to, open, kKnownMoney);
  else if (type == ColumnType::Unknown && TouchesMoney()) GuardValue(from, to, open, kMaybeMoney);
}

// A call, a parenthesized expression or a CASE: rewrite what is inside.
void Rewriter::VisitOperand(Operand& o, bool inMoneyChain, char exact) {
  if (o.kind == AtomKind::Call) {
    const int open = o.at + 1, close = t_[open].match;
    const Kw kw = t_[o.at].kw;
    if (kw == kSum || kw == kAvg || kw == kMin || kw == kMax) {
      const ColumnType type = Resolve(o);
      if ((kw == kSum || kw == kAvg) && type == ColumnType::Money) {
        Replace(o.at, o.at + 1, kw == kSum ? QStringLiteral("tp_msum") : QStringLiteral("tp_mavg"));
        // The argument goes to the money aggregate exact.
        exactRanges_.emplace_back(Kwd(open + 1, kDistinct) || Kwd(open + 1, kAll) ? open + 2 : open + 1, close);
      } else if ((kw == kMin || kw == kMax) && type == ColumnType::DateTime) {
        Insert(close + 1, kAttachAfter, QString(kCollateSuffix));
      }
    } else if ((kw == kCast || kw == kConvert) && CallType(o.at) == ColumnType::Money) {
      // CAST(v AS money), convert(money, v): v goes to tp_money exact.
      if (kw == kCast) {
        int as = open + 1;
        while (as < close && !Kwd(as, kAs)) as = Op(as, u'(') ? t_[as].match + 1 : as + 1;
        exactRanges_.emplace_back(open + 1, as);
      } else {
        const int comma = FirstArgumentEnd(open);
        if (comma < close) exactRanges_.emplace_back(comma + 1, FirstArgumentEnd(comma) < close ? FirstArgumentEnd(comma) : close);
      }
    }
    Walk(open + 1, close);
    return;
  }
  if (o.kind == AtomKind::Group) {
    if (exact && HasSign(o)) {
      // The signs before the parenthesis go inside, into the exact value:
      // SQLite would negate what it is handed as a number.
      bool negate = exact == 'y';
      for (int q = o.from; q < o.at; ++q) {
        if (Dead(q) || !(Op(q, u'-') || Op(q, u'+'))) continue;
        negate = negate != Op(q, u'-');
        Drop(q, q + 1);
      }
      exact = negate ? 'y' : 'x';
    }
    Walk(o.at + 1, t_[o.at].match, inMoneyChain, exact);
    return;
  }
  if (o.kind == AtomKind::Case) Walk(o.at + 1, o.to - 1);
}

// a + b - c * d with a money operand: tp_mx('+m-n*n+m', a, b, c, d),
// reckoned in decimal in the same order and precedence, each value with its
// type (see dialect_functions.cpp). One call whatever the chain's length, so
// SQLite's parser sees no nesting (beyond kCallOperands operands, a balanced
// tree of calls split at '+' or '-', which exact decimal sums allow, or at
// '*' in a chain of '*' only; a term of '*', '/' and '%' is reckoned from
// the left, its first operands a call of their own).
void Rewriter::EmitMoneyChain(Chain& c, char result) {
  if (c.type != ColumnType::Money || c.Count() < 2) return;
  const int n = c.Count();
  chainOpen_.assign(static_cast<std::size_t>(n), QString());
  chainClose_.assign(static_cast<std::size_t>(n), 0);
  ChainCall(c, 0, n, '+', result);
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
void Rewriter::ChainCall(const Chain& c, int lo, int hi, char sign, char result) {
  const int n = hi - lo;
  auto additive = [&](int j) { return Op(c.ops[j], u'+') || Op(c.ops[j], u'-'); };
  // The type of operands [from, to) as one value: money when one of them is.
  auto type = [&](int from, int to) {
    for (int k = from; k < to; ++k) {
      if (c.operands[k].type == ColumnType::Money) return 'm';
    }
    return 'n';
  };
  auto call = [&](const QByteArray& signature) {
    chainOpen_[lo] += QStringLiteral("tp_mx('") + (result ? QString(QLatin1Char(result)) : QString()) +
                      QLatin1String(signature) + QStringLiteral("', ");
    ++chainClose_[hi - 1];
  };
  if (n > kCallOperands) {
    // Parts of about equal size, at '+' or '-' (or, in a chain of '*'
    // only, at '*'), each a call of its own.
    const int size = (n + kCallOperands - 2) / (kCallOperands - 1);
    bool products = true;
    int middle = -1;  // the '+' or '-' nearest the middle
    for (int j = lo; j < hi - 1; ++j) {
      products = products && Op(c.ops[j], u'*');
      if (additive(j) && (middle < 0 || std::abs(j - (lo + hi) / 2) < std::abs(middle - (lo + hi) / 2))) middle = j;
    }
    std::vector<int> starts{lo};
    for (int j = lo; j < hi - 1; ++j) {
      if ((products || additive(j)) && j + 1 - starts.back() >= size) starts.push_back(j + 1);
    }
    if (starts.size() == 1 && middle >= 0) starts.push_back(middle + 1);
    if (starts.size() > 1) {
      QByteArray signature;
      for (std::size_t p = 0; p < starts.size(); ++p) {
        const int end = p + 1 < starts.size() ? starts[p + 1] : hi;
        signature += p == 0 ? (products ? sign : '+') : products ? '*' : '+';
        signature += type(starts[p], end);
      }
      call(signature);
      for (std::size_t p = 0; p < starts.size(); ++p) {
        const int end = p + 1 < starts.size() ? starts[p + 1] : hi;
        const char partSign = products ? '+' : p == 0 ? sign : OpChar(c.ops[starts[p] - 1]);
        ChainCall(c, starts[p], end, partSign, 'x');
      }
      return;
    }
  }
  if (n > kMaxCallOperands) {
    // One term of '*', '/' and '%': the call takes the value of its first
    // operands (a call of their own) and the last ones.
    const int cut = hi - (kMaxCallOperands - 1);
    QByteArray signature;
    signature += '+';
    signature += type(lo, cut);
    for (int j = cut - 1; j < hi - 1; ++j) {
      signature += OpChar(c.ops[j]);
      signature += type(j + 1, j + 2);
    }
    call(signature);
    ChainCall(c, lo, cut, sign, 'x');
    return;
  }
  QByteArray signature;
  signature += sign;
  signature += type(lo, lo + 1);
  for (int j = lo; j < hi - 1; ++j) {
    signature += OpChar(c.ops[j]);
    signature += type(j + 1, j + 2);
  }
  call(signature);
}

// A date-time column against a text that is no date-time: the engines fail
// to convert the text, where a comparison of texts would match nothing.
void Rewriter::CheckComparison(Operand& a, Operand& b) {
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

void Rewriter::CheckInList(Operand& column, int open) {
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

bool Rewriter::HasSign(const Operand& o) const {
  for (int q = o.from; q < o.at; ++q) {
    if (!Dead(q) && (Op(q, u'-') || Op(q, u'+'))) return true;
  }
  return false;
}

// Whether the column named at i is read through a derived table or CTE.
bool Rewriter::ThroughDerived(int i) {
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
void Rewriter::CollectItems() {
  int k = 0;
  while (k < Size() && Dead(k)) ++k;
  const int first = k;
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
        // Over a derived table or CTE the star stands for its items' kinds
        // (SQLite declares no type for an expression there).
        const int star = c.operands[0].to - 1;
        if (schema_ && ThroughDerived(star)) {
          const QString qualifier = star >= 2 && Op(star - 1, u'.') && IsName(star - 2) ? NameOf(star - 2) : QString();
          std::vector<ResultItem> columns;
          if (StarColumns(levelOf_[star], qualifier.isEmpty() ? nullptr : &qualifier, columns)) {
            for (const ResultItem& column : columns) {
              typed = typed || column.type == ColumnType::Money || column.type == ColumnType::DateTime;
              items_->push_back(column);
            }
            if (e >= Size() || !Op(e, u',')) break;
            k = e + 1;
            continue;
          }
        }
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
  // A compound's column is money when one of its members' items is.
  const bool compound = schema_ && sawCompound_;
  if (compound && !levelsRead_) ReadLevels();
  if (compound && levels_[levelOf_[first]].nextMember >= 0 &&
      std::none_of(items_->begin(), items_->end(), [](const ResultItem& i) { return i.star; })) {
    for (std::size_t p = 0; p < items_->size(); ++p) {
      if ((*items_)[p].type != ColumnType::Money && MemberItemType(levelOf_[first], p) == ColumnType::Money) {
        (*items_)[p].type = ColumnType::Money;
        typed = true;
      }
    }
  }
  if (!typed) items_->clear();
}

}  // namespace db::dialect::rewriter
