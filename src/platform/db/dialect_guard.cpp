// The money guard of the typed pass. On SQLite the layer reckons money
// itself (tp_mx, tp_msum, tp_mavg, tp_money); SQLite's own arithmetic,
// functions and operators would divide money as integers, reckon it in
// floating point or turn an error into a Null. So a money value may stand
// only where the layer reckons what is done with it, and where the pass
// cannot tell whether a value is money in a statement that reads money, it
// may stand only where that makes no difference. Anything else is refused,
// whatever the form: the model is closed, not a list of known faults.
//
// Where a money value may stand:
//  - an operand of a + - * / % chain (reckoned by tp_mx);
//  - compared (= <> < > <= >= != BETWEEN IN IS, CASE x WHEN ...), tested
//    (WHERE m, NOT m, IS NULL), read as a result item, ordered, grouped,
//    made distinct, written into a column, given an alias;
//  - the argument of count, sum, avg, min, max, abs, coalesce, ifnull, and
//    of CAST/convert to money.
// Everything else (another function, ||, &, |, <<, >>, ~, LIKE, GLOB, a
// window's OVER clause, ...) is refused, with the form named.

#include "platform/db/dialect_rewriter.h"

namespace db::dialect::rewriter {

namespace {

// The keywords that hand a value on to SQLite's text operators.
bool IsTextOperator(Kw kw) { return kw == kLike || kw == kGlob || kw == kEscape; }

}  // namespace

[[noreturn]] void Rewriter::RefuseMoney(int from, int to, const QString& why) const {
  const int first = from < Size() ? t_[from].pos : static_cast<int>(s_.size());
  const int last = to > from && to <= Size() ? t_[to - 1].pos + t_[to - 1].len : first;
  QString form = s_.mid(first, last - first).simplified();
  if (form.size() > 60) form = form.left(57) + QStringLiteral("...");
  throw DbError(kGeneralFailure, QStringLiteral("Money arithmetic: %1 (in \"%2\") is not supported; the layer "
                                                "reckons money only in + - * / %, comparisons, sum, avg, min, max, "
                                                "count, abs, coalesce and CAST/convert to money.")
                                     .arg(why, form));
}

// Whether a table or view the statement names may hold money: a money
// column, or a column whose kind the schema cannot tell (a view's computed
// column). A derived table or CTE is looked at through its own sources.
bool Rewriter::SourceMayHoldMoney(const Source& src) {
  if (src.derived >= 0) return false;  // its own level's sources are looked at too
  return schema_->MayHoldMoney(src.name);
}

// Whether the statement reads or writes money anywhere: a money (or
// untyped) column of a table or view it names, or a CAST/convert to money.
bool Rewriter::TouchesMoney() {
  if (touchesMoney_ >= 0) return touchesMoney_ == 1;
  touchesMoney_ = 0;
  if (!schema_) return false;
  if (!levelsRead_) ReadLevels();
  for (int i = 0; i < Size(); ++i) {
    if (!Dead(i) && (Kwd(i, kMoney) || Kwd(i, kSmallmoney))) {
      touchesMoney_ = 1;
      return true;
    }
  }
  // The target of an INSERT has no level source of its own.
  int first = NextLive(-1);
  if (Kwd(first, kInsert)) {
    int k = NextLive(first);
    while (k < Size() && !Kwd(k, kInto) && !IsName(k)) k = NextLive(k);
    if (Kwd(k, kInto)) k = NextLive(k);
    if (IsName(k)) {
      while (Op(k + 1, u'.') && IsName(k + 2)) k += 2;
      if (SourceMayHoldMoney(Source{NameOf(k), QString(), -1, -1})) {
        touchesMoney_ = 1;
        return true;
      }
    }
  }
  const int count = static_cast<int>(levels_.size());
  for (int l = 0; l < count; ++l) {
    if (!levels_[l].sourcesRead) ReadSources(l);
    const std::vector<Source> sources = levels_[l].sources;
    for (const Source& src : sources) {
      if (SourceMayHoldMoney(src)) {
        touchesMoney_ = 1;
        return true;
      }
    }
  }
  return false;
}

// Whether the '(' at open begins a function's arguments (not a group, a
// list after IN or VALUES, an INSERT's or a CTE's column names).
bool Rewriter::IsCallOpen(int open) const {
  const int q = open - 1;
  if (q < 0 || Dead(q) || t_[q].type != TokType::Word) return false;
  if (IsBoundaryKeyword(t_[q].kw) && t_[q].kw != kLeft && t_[q].kw != kRight) return false;
  const int before = PrevLive(q);
  if (Kwd(before, kInto) || Op(before, u'.')) return false;  // INSERT INTO t (a, b); INTO s.t (a, b)
  const int after = NextLive(t_[open].match);
  if (Kwd(after, kAs) && Op(NextLive(after), u'(')) return false;  // WITH x (a, b) AS (...)
  return true;
}

// A value [from, to) of the level whose parenthesis opens at open (-1: the
// statement's own): where it stands. mode kAsk: whether that may matter for
// money (only token tests, the value's kind is not asked); kKnownMoney or
// kMaybeMoney: refused unless it stands where the layer reckons what is done
// with it.
bool Rewriter::GuardValue(int from, int to, int open, GuardMode mode) {
  auto kind = [&] {
    return mode == kKnownMoney ? QStringLiteral("money") : QStringLiteral("a value whose kind cannot be told");
  };
  const int prev = PrevLive(from);
  int next = to;
  while (next < Size() && Dead(next)) ++next;
  const int afterNot = Kwd(next, kNot) ? NextLive(next) : next;
  // Compared: what goes on is the comparison's truth, not the value.
  auto compared = [&] {
    return OpClassIs(prev, kOpComparison) || Kwd(prev, kBetween) || OpClassIs(next, kOpComparison) ||
           Kwd(afterNot, kBetween) || Kwd(afterNot, kIn) || Kwd(next, kIs);
  };
  // Before it: the start, a clause word, a comparison, a list's ',' or '('.
  if (prev >= 0) {
    const Tok& t = t_[prev];
    const int list = (Kwd(prev, kDistinct) || Kwd(prev, kAll)) && Op(PrevLive(prev), u'(') ? PrevLive(prev) : prev;
    if (Op(list, u'(') || Op(list, u',')) {
      if (open >= 0 && IsCallOpen(open) && !compared()) {
        if (mode == kAsk) return true;
        GuardArgument(open - 1, mode == kKnownMoney);
      }
    } else if (t.type == TokType::Op && t.opClass != kOpComparison && !Op(prev, u')')) {
      // (After ')' a name is the alias of what the parenthesis closes.)
      if (mode == kAsk) return true;
      RefuseMoney(prev, to, QStringLiteral("%1 after the operator %2").arg(kind(), TextOf(prev)));
    } else if (t.type == TokType::Word && IsTextOperator(t.kw)) {
      if (mode == kAsk) return true;
      RefuseMoney(prev, to, QStringLiteral("%1 after %2").arg(kind(), TextOf(prev).toUpper()));
    }
  }
  // After it: the end, a clause word, an alias, a comparison, ',' or ')'.
  if (next < Size()) {
    const Tok& t = t_[next];
    if (t.type == TokType::Op) {
      if (!Op(next, u',') && !Op(next, u')') && !Op(next, u';') && t.opClass != kOpComparison) {
        if (mode == kAsk) return true;
        RefuseMoney(from, next + 1, QStringLiteral("%1 before the operator %2").arg(kind(), TextOf(next)));
      }
    } else if (afterNot < Size() && t_[afterNot].type == TokType::Word && IsTextOperator(t_[afterNot].kw)) {
      if (mode == kAsk) return true;
      RefuseMoney(from, afterNot + 1, QStringLiteral("%1 before %2").arg(kind(), TextOf(afterNot).toUpper()));
    } else if (t.type == TokType::Word && t.kw == kNone && t.len == 4 && WordIs(next, "over")) {
      if (mode == kAsk) return true;
      RefuseMoney(from, next + 1, QStringLiteral("money in a window (OVER)"));
    }
  }
  return false;
}

// A money value (or one that may be money) as an argument of the call whose
// name is at call: only functions the layer reckons, or that hand a value on
// as it is, take it.
void Rewriter::GuardArgument(int call, bool known) {
  const int open = call + 1;
  switch (t_[call].kw) {
    case kSum:
    case kAvg:
      // Reckoned by tp_msum and tp_mavg when the argument is known money.
      if (known) break;
      RefuseMoney(call, t_[open].match + 1, QStringLiteral("%1() of a value whose kind cannot be told")
                                                   .arg(TextOf(call).toLower()));
    case kMin:
    case kMax:
    case kAbs:
    case kCoalesce:
    case kIfnull:
      break;
    case kCast:
    case kConvert:
      if (CallType(call) == ColumnType::Money) break;
      RefuseMoney(call, t_[open].match + 1, QStringLiteral("%1 of money to another type").arg(TextOf(call).toUpper()));
    default: {
      if (WordIs(call, "count")) break;
      // A window's OVER (...) is no function, but the engine's window
      // reckons the same way.
      RefuseMoney(call, t_[open].match + 1,
                  WordIs(call, "over") ? QStringLiteral("money in a window (OVER)")
                                       : QStringLiteral("the function %1() over money").arg(TextOf(call)));
    }
  }
}

}  // namespace db::dialect::rewriter
