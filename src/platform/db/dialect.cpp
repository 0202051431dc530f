// The statement rewriter: SQL Server and Jet forms into SQL that SQLite runs
// with the same results. One tokenizer pass, then a few passes over the tokens
// that record edits (a token range replaced, or text inserted before a
// token), then one output pass. A statement with nothing to rewrite is handed
// back as it came, without a copy.

#include "platform/db/dialect_rewriter.h"

namespace db::dialect {

namespace rewriter {

QString Rewriter::Run() {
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
  sawCompound_ = tokenizer.sawCompound;
  singlesMatter_ = tokenizer.sawOther || tokenizer.sawAggregate || castToOther_ || sawCall_;
  // A function or an operator that may take money without arithmetic is
  // looked at when the statement reads or writes money at all.
  if (!ddl && ((tokenizer.sawComparison && tokenizer.sawText) || tokenizer.sawArith || tokenizer.sawAggregate ||
               ((tokenizer.sawCast || tokenizer.sawCase || tokenizer.sawCompound) && items_ && IsQuery()) ||
               (tokenizer.sawLongNumber && schema_) ||
               (schema_ && (tokenizer.sawOther || castToOther_ || sawCall_) && TouchesMoney())))
    TypePass();
  else if (!ddl && schema_ && CopiesIntoColumns())
    RoundWrites();  // a column or text copied into a money column is rounded too
  if (tokenizer.sawPlus) PlusPass();
  if (!changed && edits_.empty() && !needsTokenRewrite_) return s_;
  return Emit();
}

// An UPDATE, or an INSERT ... SELECT: a statement that may write a column's
// or a text's value into a money column without arithmetic.
bool Rewriter::CopiesIntoColumns() const {
  int first = 0;
  while (first < Size() && Dead(first)) ++first;
  if (Kwd(first, kWith)) first = AfterCtes(first);
  if (Kwd(first, kUpdate)) return true;
  if (!Kwd(first, kInsert)) return false;
  for (int k = first + 1; k < Size(); ++k) {
    if (Kwd(k, kSelect)) return true;
  }
  return false;
}

// SELECT [DISTINCT|DISTINCTROW|ALL] TOP n ... -> SELECT ... LIMIT n, the
// LIMIT at the end of that select (after its ORDER BY, before the
// parenthesis that closes a sub-select).
void Rewriter::TopPass() {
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

bool Rewriter::IsQuery() const {
  const int first = NextLive(-1);
  return Kwd(first, kSelect) || Kwd(first, kWith);
}

void Rewriter::MainPass() {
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
        else if (!sawCall_ && Op(i + 1, u'(') && !Kwd(PrevLive(i), kInto)) sawCall_ = true;  // not INSERT INTO t (a, b)
        break;
      case TokType::Op:
        OperatorAt(i);
        break;
      default:
        break;
    }
  }
}

void Rewriter::WordAt(int i) {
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
bool Rewriter::IsHintList(int open) const {
  const int close = t_[open].match;
  if (close <= open + 1) return false;
  for (int k = open + 1; k < close; ++k) {
    const bool expectHint = (k - open) % 2 == 1;
    if (expectHint ? !Kwd(k, kHint) : !Op(k, u',')) return false;
  }
  return (close - open) % 2 == 0;
}

void Rewriter::RequireArgument(int open) const {
  if (t_[open].match == open + 1 || MissingValueAt(open + 1)) SyntaxError(TextOf(open + 1));
}

// CAST(v AS money) -> tp_money(v); CAST(v AS datetime) -> tp_datetime(v).
void Rewriter::CastAt(int i) {
  const int open = i + 1, close = t_[open].match;
  RequireArgument(open);
  int as = -1;
  for (int k = open + 1; k < close; ++k) {
    if (Op(k, u'(')) k = t_[k].match;
    else if (Kwd(k, kAs)) as = k;
  }
  if (as < 0 || as + 1 >= close) return;
  const Kw type = t_[as + 1].kw;
  castToOther_ = castToOther_ || (type != kMoney && type != kSmallmoney);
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
void Rewriter::ConvertAt(int i) {
  const int open = i + 1, close = t_[open].match;
  int k = open + 1;
  if (k >= close || t_[k].type != TokType::Word) return;
  const Kw type = t_[k].kw;
  castToOther_ = castToOther_ || (type != kMoney && type != kSmallmoney);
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

void Rewriter::OperatorAt(int i) {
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

// a + b + c -> tp_plus(a, b, c): text with text is joined (as SQL Server and
// Jet do), anything else is added. Chains with a binary '-' stay as they are.
bool Rewriter::IsChainBoundary(int i) const {
  const Tok& t = t_[i];
  if (t.type == TokType::Word) return IsBoundaryKeyword(t.kw) && !((t.kw == kLeft || t.kw == kRight) && Op(i + 1, u'('));
  if (t.type != TokType::Op) return false;
  return Op(i, u',') || Op(i, u';') || IsComparison(i) || OpClassIs(i, kOpBitwise);
}

void Rewriter::PlusPass() {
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

void Rewriter::AppendToken(QString& out, int i) const {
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

bool Rewriter::RewritesItself(const Tok& t) const {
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
QString Rewriter::Emit() {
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

}  // namespace rewriter

using rewriter::Rewriter;
using rewriter::Scratch;
using rewriter::Tok;
using rewriter::TokType;

QStringList SplitStatements(const QString& sql, Dialect dialect) {
  // Most texts are one statement with no ';' before their end: no tokens.
  const QChar* d = sql.constData();
  const qsizetype n = sql.size();
  qsizetype semicolon = sql.indexOf(QLatin1Char(';'));
  if (semicolon < 0) return {};
  qsizetype rest = semicolon;
  while (rest < n && (d[rest] == u';' || d[rest].isSpace())) ++rest;
  if (rest == n) return {};
  std::vector<Tok> t;
  std::vector<int> parens;
  rewriter::Tokenizer tokenizer(sql, dialect == Dialect::Jet, t, parens);
  tokenizer.Run();
  const int count = static_cast<int>(t.size());
  auto word = [&](int i, QLatin1String w) {
    return i < count && t[i].type == TokType::Word &&
           QStringView(sql).mid(t[i].pos, t[i].len).compare(w, Qt::CaseInsensitive) == 0;
  };
  auto isOp = [&](int i, char16_t c) { return t[i].type == TokType::Op && t[i].len == 1 && d[t[i].pos] == c; };
  QStringList statements;
  int first = 0;
  auto close = [&](int end) {  // the statement of tokens [first, end)
    if (end > first) {
      const int from = t[first].pos;
      statements << sql.mid(from, t[end - 1].pos + t[end - 1].len - from);
    }
    first = end + 1;
  };
  for (int i = 0; i < count; ++i) {
    if (isOp(i, u'(') && t[i].match > i) {
      i = t[i].match;
      continue;
    }
    // CREATE [TEMP|TEMPORARY] TRIGGER ... BEGIN ... END: the body's
    // statements (and its CASE ... END) are the trigger's.
    if (i == first && word(i, QLatin1String("create"))) {
      int k = i + 1;
      if (word(k, QLatin1String("temp")) || word(k, QLatin1String("temporary"))) ++k;
      if (word(k, QLatin1String("trigger"))) {
        int depth = 0;
        for (++k; k < count; ++k) {
          if (isOp(k, u'(') && t[k].match > k) {
            k = t[k].match;
          } else if (word(k, QLatin1String("begin")) || (depth > 0 && t[k].kw == rewriter::kCase)) {
            ++depth;
          } else if (depth > 0 && t[k].kw == rewriter::kEnd && --depth == 0) {
            break;
          }
        }
        i = k;
        continue;
      }
    }
    if (isOp(i, u';')) close(i);
  }
  close(count);
  if (statements.size() < 2) return {};
  return statements;
}

QString Rewrite(const QString& sql, Dialect dialect) { return Rewrite(sql, dialect, nullptr, nullptr); }

QString Rewrite(const QString& sql, Dialect dialect, Schema* schema, std::vector<ResultItem>* items) {
  thread_local Scratch scratch;
  return Rewriter(sql, dialect, scratch, schema, items).Run();
}

}  // namespace db::dialect

