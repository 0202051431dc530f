#include "shell/fiscal_tax.h"

#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"

#include <cstdlib>
#include <limits>
#include <optional>

namespace shell {

namespace {

// Null or empty text.
bool IsMissing(const db::Value& v) { return v.IsNull() || v.ToString().isEmpty(); }

// An exact quotient num / den (den > 0) and the roundings of the tax rules.
// Computing with the exact quotient keeps a tax of 80 from becoming 81 when
// the binary value of amount / 1.08 lands a hair below a whole number.
struct Ratio {
  std::int64_t num;
  std::int64_t den;
};

std::optional<Ratio> MakeRatio(std::int64_t num, std::int64_t den) {
  if (den == 0) return std::nullopt;
  if (den < 0) return Ratio{-num, -den};
  return Ratio{num, den};
}

std::int64_t Truncated(const Ratio& r) { return r.num / r.den; }

// Moves the truncated value one unit away from zero when the condition holds.
// A value whose whole part is 0 has no sign to move by and stays 0.
std::int64_t MoveAway(std::int64_t t, bool move) {
  if (!move || t == 0) return t;
  return t > 0 ? t + 1 : t - 1;
}

// Half away from zero: the first decimal digit of |v| is 5 or more.
std::int64_t HalfAway(const Ratio& r) {
  const std::int64_t rem = std::llabs(r.num % r.den);
  return MoveAway(Truncated(r), rem * 2 >= r.den);
}

// Up away from zero: v had a fractional part.
std::int64_t UpAway(const Ratio& r) { return MoveAway(Truncated(r), r.num % r.den != 0); }

std::optional<std::int64_t> Rounded(const Ratio& r, const QString& rounding) {
  if (rounding == QLatin1String("0")) return HalfAway(r);
  if (rounding == QLatin1String("1")) return Truncated(r);
  if (rounding == QLatin1String("2")) return UpAway(r);
  return std::nullopt;
}

// Stores v when it fits; an overflow leaves the output as it was.
void Assign(std::int32_t& out, std::int64_t v) {
  if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
    out = static_cast<std::int32_t>(v);
}

}  // namespace

bool NendoGet(Common& c, QString& nendo) {
  try {
    db::Recordset rs = c.cnLocal.Execute(QStringLiteral("select * from 管理テーブル"));
    const db::Value year = rs.Fields(QStringLiteral("年度"));
    const db::Value proc = rs.Fields(QStringLiteral("処理日"));
    const db::Value start = rs.Fields(QStringLiteral("年度開始日"));
    const db::Value end = rs.Fields(QStringLiteral("年度終了日"));
    rs.Close();
    for (const db::Value* v : {&year, &proc, &start, &end})
      if (IsMissing(*v)) return false;

    const QDate procDate = ReadDate(proc);
    const QDate from = ReadDate(start);
    const QDate to = ReadDate(end);
    if (from <= procDate && procDate <= to) {
      nendo = year.ToString();
      return true;
    }

    bool ok = false;
    const double yearNumber = year.ToDouble(&ok);
    if (!ok) throw TypeMismatch();
    const int step = procDate > to ? 1 : -1;
    for (int k = 1; k <= kNendoMaxSteps; ++k) {
      const QDate shiftedFrom = from.addYears(k * step);
      const QDate shiftedTo = to.addYears(k * step);
      const bool inside = shiftedFrom <= procDate && procDate <= shiftedTo;
      c.ui->DoEvents();
      if (inside) {
        nendo = QString::number(yearNumber + k * step, 'f', 0);
        return true;
      }
    }
    LogHandler(c, QStringLiteral("(NendoGet):"),
               QStringLiteral("%1年以内に処理日を含む年度がありません。").arg(kNendoMaxSteps));
    return false;
  } catch (...) {
    LogHandler(c, QStringLiteral("(NendoGet):"), CurrentErrorDescription());
    return false;
  }
}

std::int16_t TaxRateGet(const Common& c, const QDate& date) {
  if (!date.isValid()) return 0;
  if (!c.NewTaxStart.isValid() || date >= c.NewTaxStart) return c.NewTaxRate;
  return c.OldTaxRate;
}

int TaxCalc(std::int32_t amount, const QString& kind, std::int16_t rate, const QString& rounding,
            std::int32_t& net, std::int32_t& tax) {
  tax = 0;
  const std::int64_t a = amount;
  if (kind == QLatin1String("2")) {
    net = amount;
  } else if (kind == QLatin1String("1")) {
    // x = amount * rate / 100
    if (auto t = Rounded(Ratio{a * rate, 100}, rounding)) Assign(tax, *t);
    net = amount;
  } else if (kind == QLatin1String("0")) {
    // e = amount / (1 + rate / 100) = amount * 100 / (100 + rate);
    // amount - e = amount * rate / (100 + rate).
    const auto e = MakeRatio(a * 100, 100 + rate);
    const auto included = MakeRatio(a * rate, 100 + rate);
    if (!e || !included) return 0;  // the division fails: outputs stay as they are
    if (rounding == QLatin1String("0")) {
      Assign(net, HalfAway(*e));
      Assign(tax, a - net);
    } else if (auto t = Rounded(*included, rounding)) {
      Assign(tax, *t);
      Assign(net, a - tax);
    } else {
      net = amount;
    }
  }
  return 0;
}

db::Currency HasuGet(const db::Currency& amount, const QString& code) {
  if (amount.scaled == 0 || code.isEmpty()) return {};
  const std::int64_t whole = std::llabs(amount.scaled) / 10000;
  const std::int64_t last = whole % 10;
  std::int64_t rest = 0;
  if (code == QLatin1String("1")) {
    rest = last;
  } else if (code == QLatin1String("2")) {
    rest = last < 5 ? last : (last == 5 ? 0 : last - 5);
  } else if (code == QLatin1String("3")) {
    rest = whole % 100;
  }
  if (amount.scaled < 0) rest = -rest;
  return db::Currency{rest * 10000};
}

}  // namespace shell
