// A random differential test of the typed pass: statements over money and
// date-time columns (expressions with '+', '-', '*', '/', '%' and Null
// operands in select lists, aggregates with avg, GROUP BY and HAVING, WHERE,
// BETWEEN, IN, CAST, derived tables, joins with aliases, scalar sub-queries,
// INSERT ... SELECT into a money column) run on both dialects and are
// checked against an exact decimal and date-time reference computed here. The suite runs a few hundred statements with a
// fixed seed; TP_DIFF_STATEMENTS and TP_DIFF_SEED run more (and other) ones.
//
// The reference: arithmetic exact in decimal, money results rounded half
// away from zero at the fourth decimal where they are read, written or cast;
// a quotient with a money operand rounded so where it is formed; '%' exact
// with the sign of the dividend; a Null operand makes the expression Null;
// stay within 15 significant digits, which the layer passes exactly between
// a parenthesized group and the chain around it.

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/value.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using db::Dialect;

// An exact decimal: m / 10^scale.
struct Dec {
  __int128 m = 0;
  int scale = 0;
};

Dec Scaled(const Dec& d, int scale) {
  Dec r = d;
  while (r.scale < scale) {
    r.m *= 10;
    ++r.scale;
  }
  return r;
}
Dec Add(const Dec& a, const Dec& b, bool subtract = false) {
  const int s = std::max(a.scale, b.scale);
  Dec x = Scaled(a, s), y = Scaled(b, s);
  return Dec{subtract ? x.m - y.m : x.m + y.m, s};
}
Dec Mul(const Dec& a, const Dec& b) { return Dec{a.m * b.m, a.scale + b.scale}; }
// a / b rounded half away from zero at the fourth decimal (b not zero).
Dec Div4(const Dec& a, const Dec& b) {
  // a / b * 10^4 = a.m * 10^(b.scale + 4 - a.scale) / b.m
  const int e = b.scale + 4 - a.scale;
  __int128 n = Scaled(Dec{a.m, 0}, e > 0 ? e : 0).m, d = Scaled(Dec{b.m, 0}, e < 0 ? -e : 0).m;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  const __int128 a0 = n < 0 ? -n : n;
  __int128 q = a0 / d;
  if ((a0 % d) * 2 >= d) ++q;
  return Dec{n < 0 ? -q : q, 4};
}
// a % b, exact, with the sign of a.
Dec Mod(const Dec& a, const Dec& b) {
  const int s = std::max(a.scale, b.scale);
  return Dec{Scaled(a, s).m % Scaled(b, s).m, s};
}
Dec Neg(const Dec& a) { return Dec{-a.m, a.scale}; }
int Compare(const Dec& a, const Dec& b) {
  const int s = std::max(a.scale, b.scale);
  const __int128 x = Scaled(a, s).m, y = Scaled(b, s).m;
  return x < y ? -1 : x > y ? 1 : 0;
}
// Ten-thousandths, rounded half away from zero.
std::int64_t Round4(const Dec& d) {
  if (d.scale <= 4) return static_cast<std::int64_t>(Scaled(d, 4).m);
  __int128 div = 1;
  for (int k = 4; k < d.scale; ++k) div *= 10;
  const __int128 a = d.m < 0 ? -d.m : d.m;
  __int128 q = a / div;
  if ((a % div) * 2 >= div) ++q;
  return static_cast<std::int64_t>(d.m < 0 ? -q : q);
}
std::string Text(const Dec& d) {
  const bool neg = d.m < 0;
  __int128 a = neg ? -d.m : d.m;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(a % 10)));
    a /= 10;
  } while (a != 0);
  while (static_cast<int>(digits.size()) <= d.scale) digits.insert(digits.begin(), '0');
  if (d.scale > 0) digits.insert(digits.end() - d.scale, '.');
  return (neg ? "-" : "") + digits;
}
std::string MoneyText(const Dec& d) { return db::Currency{Round4(d)}.ToString().toStdString(); }

struct Row {
  int id;
  int g;
  Dec m, n;        // t.m, t.n (money; n never zero)
  Dec z;           // t.z (money), Null where zNull
  bool zNull = false;
  Dec um;          // u.m (money) of the row of u with the same id
  QDateTime d;     // t.d
};

// An expression over one row of t (alias a) and, in joins, u (alias b).
struct Node {
  enum Kind { Column, Literal, Cast, Binary, Negate, Parens, Case } kind;
  int column = 0;  // 0: m, 1: n, 2: b.m, 3: z
  Dec value;       // of a literal
  std::string literal;
  char op = '+';
  std::unique_ptr<Node> left, right;
  bool money = false;  // has a money operand

  // The value over row r; null is set when it is Null.
  Dec Eval(const Row& r, bool& null) const {
    switch (kind) {
      case Column:
        if (column == 3) null = null || r.zNull;
        return column == 0 ? r.m : column == 1 ? r.n : column == 2 ? r.um : r.z;
      case Literal: return value;
      case Cast: return Dec{Round4(left->Eval(r, null)), 4};
      case Binary: {
        const Dec a = left->Eval(r, null), b = right->Eval(r, null);
        switch (op) {
          case '*': return Mul(a, b);
          case '/': return Div4(a, b);
          case '%': return Mod(a, b);
          default: return Add(a, b, op == '-');
        }
      }
      case Negate: return Neg(left->Eval(r, null));
      case Parens: return left->Eval(r, null);
      case Case: return r.g == 1 ? left->Eval(r, null) : right->Eval(r, null);
    }
    return {};
  }
  // The value over a row where no operand is Null.
  Dec Eval(const Row& r) const {
    bool null = false;
    return Eval(r, null);
  }
  bool IsNull(const Row& r) const {
    bool null = false;
    Eval(r, null);
    return null;
  }
};

class Generator {
 public:
  Generator(std::uint32_t seed, bool join, const std::string& qualifier)
      : rng_(seed), join_(join), q_(qualifier) {}

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  // An expression with at most `muls` money multiplications left.
  std::unique_ptr<Node> Expr(int depth, int& muls, std::string& text) {
    auto node = std::make_unique<Node>();
    const int choice = depth <= 0 ? Pick(3) : Pick(10);
    if (choice <= 1) {
      node->kind = Node::Column;
      node->column = join_ ? Pick(4) : Pick(6) < 4 ? Pick(2) : 3;
      node->money = true;
      static const char* names[] = {"m", "n", "m", "z"};
      const std::string qual = node->column == 2 ? "b." : q_;
      text = qual + names[node->column];
      return node;
    }
    if (choice == 2) {
      node->kind = Node::Literal;
      // Whole numbers and decimals of up to two places, small.
      const int scale = Pick(3);
      std::int64_t v = Pick(2000) - 1000;
      if (scale == 0) v = Pick(7) - 3;
      node->value = Dec{v, scale};
      text = Text(node->value);
      if (v < 0) text = "(" + text + ")";
      return node;
    }
    if (choice == 3) {
      node->kind = Node::Cast;
      auto inner = std::make_unique<Node>();
      inner->kind = Node::Literal;
      inner->value = Dec{Pick(200001) - 100000, 5};  // five places: the cast rounds
      node->left = std::move(inner);
      node->money = true;
      text = "CAST(" + Text(node->left->value) + " AS money)";
      return node;
    }
    if (choice == 4) {
      std::string inner;
      node->kind = Node::Negate;
      node->left = Expr(depth - 1, muls, inner);
      node->money = node->left->money;
      const bool atom = node->left->kind == Node::Column || node->left->kind == Node::Parens;
      text = atom ? "-" + inner : "-(" + inner + ")";
      if (!atom) {
        auto parens = std::make_unique<Node>();
        parens->kind = Node::Parens;
        parens->left = std::move(node->left);
        parens->money = parens->left->money;
        node->left = std::move(parens);
      }
      return node;
    }
    if (choice == 5) {
      std::string inner;
      node->kind = Node::Parens;
      node->left = Expr(depth - 1, muls, inner);
      node->money = node->left->money;
      text = "(" + inner + ")";
      return node;
    }
    if (choice == 6) {
      std::string a, b;
      node->kind = Node::Case;
      node->left = Expr(depth - 1, muls, a);
      node->right = Expr(depth - 1, muls, b);
      // A CASE is money when a value of it is (both made money here, so
      // that no branch is reckoned in floating point alone).
      if (!node->left->money) a = "CAST(0 AS money) + " + a;
      if (!node->right->money) b = "CAST(0 AS money) + " + b;
      node->money = true;
      text = "CASE WHEN " + q_ + "g = 1 THEN " + a + " ELSE " + b + " END";
      return node;
    }
    // A binary operator; parentheses where precedence needs them.
    node->kind = Node::Binary;
    const int op = Pick(5);
    node->op = "+-*/%"[op];
    std::string a, b;
    node->left = Expr(depth - 1, muls, a);
    if (node->op == '/' || node->op == '%') {
      node->right = Divisor(b);
      // A quotient of numbers alone is not reckoned by the layer.
      if (node->op == '/' && !node->left->money && !node->right->money) node->op = '*';
    } else {
      node->right = Expr(depth - 1, muls, b);
    }
    if (node->op == '*' && node->left->money && node->right->money) {
      if (muls == 0) node->op = '+';
      else --muls;
    }
    node->money = node->left->money || node->right->money;
    auto multiplicative = [](char c) { return c == '*' || c == '/' || c == '%'; };
    auto needs = [&](const Node& child, bool right) {
      if (child.kind != Node::Binary) return false;
      if (multiplicative(node->op)) return right || !multiplicative(child.op);
      return right && !multiplicative(child.op);
    };
    if (needs(*node->left, false)) a = "(" + a + ")";
    if (needs(*node->right, true)) b = "(" + b + ")";
    text = a + " " + node->op + " " + b;
    return node;
  }

  // A divisor that is never zero: a number, a money cast, or the column n.
  std::unique_ptr<Node> Divisor(std::string& text) {
    auto node = std::make_unique<Node>();
    const int choice = Pick(4);
    if (choice == 0 && !join_) {
      node->kind = Node::Column;
      node->column = 1;
      node->money = true;
      text = q_ + "n";
      return node;
    }
    std::int64_t v = 0;
    const int scale = Pick(3);
    while (v == 0) v = scale == 0 ? Pick(13) - 6 : Pick(2000) - 1000;
    if (choice == 1) {
      node->kind = Node::Cast;
      auto inner = std::make_unique<Node>();
      inner->kind = Node::Literal;
      inner->value = Dec{v, scale};
      node->left = std::move(inner);
      node->money = true;
      text = "CAST(" + Text(node->left->value) + " AS money)";
      return node;
    }
    node->kind = Node::Literal;
    node->value = Dec{v, scale};
    text = Text(node->value);
    if (v < 0) text = "(" + text + ")";
    return node;
  }

  // A money expression (at least one money operand).
  std::unique_ptr<Node> MoneyExpr(std::string& text) {
    int muls = 1;
    auto node = Expr(1 + Pick(3), muls, text);
    if (!node->money) {
      auto sum = std::make_unique<Node>();
      sum->kind = Node::Binary;
      sum->op = '+';
      sum->left = std::make_unique<Node>();
      sum->left->kind = Node::Column;
      sum->left->column = 0;
      sum->right = std::move(node);
      sum->money = true;
      text = q_ + "m + " + (sum->right->kind == Node::Binary ? "(" + text + ")" : text);
      auto parens = std::move(sum);
      return parens;
    }
    return node;
  }

  std::mt19937 rng_;
  bool join_;
  std::string q_;
};

const char* const kServerTables[] = {
    "CREATE TABLE t (id int, g int, m money, n money, d datetime, z money NULL)",
    "CREATE TABLE u (id int, m money, k int)",
    "CREATE TABLE w (id int, m money NULL)",
};
const char* const kJetTables[] = {
    "CREATE TABLE t (id LONG, g LONG, m CURRENCY, n CURRENCY, d DATETIME, z CURRENCY)",
    "CREATE TABLE u (id LONG, m CURRENCY, k LONG)",
    "CREATE TABLE w (id LONG, m CURRENCY)",
};

std::string Join(const std::vector<std::string>& v, const char* sep = ",") {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? sep : "") + v[i];
  return out;
}

class Differential {
 public:
  Differential(Dialect dialect, std::uint32_t seed) : dialect_(dialect), rng_(seed) {
    if (dialect == Dialect::Jet) {
      cn_ = tpt::CreateFileDatabase(dir_.File(QStringLiteral("front/Pelmo.mdb")));
      for (const char* sql : kJetTables) cn_.Execute(QString::fromUtf8(sql));
    } else {
      cn_ = tpt::CreateServerDatabase(dir_.Path(), QStringLiteral("head"));
      for (const char* sql : kServerTables) cn_.Execute(QString::fromUtf8(sql));
    }
    // Amounts near half-way points, small and larger, both signs.
    static const std::int64_t amounts[] = {5, -1, 15, 1000, -5, 25, 12345, -99995, 500005, 1, 0, 7777777, -3};
    const QDateTime base(QDate(2026, 12, 13), QTime(23, 59, 59, 500));
    for (int id = 1; id <= 8; ++id) {
      Row r;
      r.id = id;
      r.g = 1 + static_cast<int>(rng_() % 3);
      r.m = Dec{amounts[rng_() % std::size(amounts)] * (rng_() % 2 ? 1 : 10), 4};
      r.n = Dec{amounts[rng_() % std::size(amounts)], 4};
      if (r.n.m == 0) r.n.m = 7;
      r.z = Dec{amounts[rng_() % std::size(amounts)], 4};
      r.zNull = rng_() % 3 == 0;
      r.um = Dec{amounts[rng_() % std::size(amounts)], 4};
      r.d = base.addSecs(static_cast<qint64>(rng_() % 200000) - 100000);
      if (id % 2) r.d = r.d.addMSecs(-r.d.time().msec());  // written without a fraction
      // Date-times in the forms the programs write: a one-digit hour, ISO.
      const QString dt = id % 2 ? r.d.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"))
                                : r.d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
      rows_.push_back(r);
      cn_.Execute(QStringLiteral("insert into t values (%1, %2, %3, %4, '%5', %6)")
                      .arg(id)
                      .arg(r.g)
                      .arg(QString::fromStdString(Text(r.m)), QString::fromStdString(Text(r.n)), dt,
                           r.zNull ? QStringLiteral("null") : QString::fromStdString(Text(r.z))));
      cn_.Execute(QStringLiteral("insert into u values (%1, %2, %3)")
                      .arg(id)
                      .arg(QString::fromStdString(Text(r.um)))
                      .arg(id % 3));
    }
  }

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  // Runs one random statement; empty when it matched, else what differed.
  std::string One(std::string& sqlOut) {
    const int form = Pick(15);
    std::string sql, expected;
    const bool join = form == 5 || form == 6;
    Generator gen(static_cast<std::uint32_t>(rng_()), join, join || Pick(2) ? "a." : "");
    std::string e;
    std::unique_ptr<Node> expr = gen.MoneyExpr(e);
    // A condition on a Null value holds for no row (the date-time forms
    // do not use the expression).
    const bool dates = form >= 12;
    auto ids = [&](auto pred) {
      std::vector<std::string> out;
      for (const Row& r : rows_)
        if ((dates || !expr->IsNull(r)) && pred(r)) out.push_back(std::to_string(r.id));
      return Join(out);
    };
    auto text = [&](const Row& r) { return expr->IsNull(r) ? std::string() : MoneyText(expr->Eval(r)); };
    // The values compared with: of rows where the expression is not Null.
    std::vector<const Row*> valued;
    for (const Row& r : rows_)
      if (!expr->IsNull(r)) valued.push_back(&r);
    auto pickValued = [&]() -> const Row& {
      return valued.empty() ? rows_[0] : *valued[static_cast<std::size_t>(Pick(static_cast<int>(valued.size())))];
    };
    const Row& pick = pickValued();
    const Dec at = valued.empty() ? Dec{} : expr->Eval(pick);
    static const char* cmps[] = {"=", "<>", "<", ">", "<=", ">="};
    const int cmp = Pick(6);
    auto holds = [&](int c) {
      switch (cmp) {
        case 0: return c == 0;
        case 1: return c != 0;
        case 2: return c < 0;
        case 3: return c > 0;
        case 4: return c <= 0;
        default: return c >= 0;
      }
    };
    switch (form) {
      case 0:  // the select list
        sql = "select " + e + " from t a order by a.id";
        {
          std::vector<std::string> out;
          for (const Row& r : rows_) out.push_back(text(r));
          expected = Join(out);
        }
        break;
      case 1:  // WHERE with a comparison
        sql = "select a.id from t a where " + e + " " + cmps[cmp] + " " + Text(at) + " order by a.id";
        expected = ids([&](const Row& r) { return holds(Compare(expr->Eval(r), at)); });
        break;
      case 2: {  // BETWEEN and IN
        const Row& other = pickValued();
        Dec lo = at, hi = valued.empty() ? Dec{} : expr->Eval(other);
        if (Compare(lo, hi) > 0) std::swap(lo, hi);
        if (Pick(2)) {
          sql = "select a.id from t a where " + e + " between " + Text(lo) + " and " + Text(hi) + " order by a.id";
          expected = ids([&](const Row& r) {
            const Dec v = expr->Eval(r);
            return Compare(v, lo) >= 0 && Compare(v, hi) <= 0;
          });
        } else {
          sql = "select a.id from t a where " + e + " in (" + Text(lo) + ", " + Text(hi) + ") order by a.id";
          expected = ids([&](const Row& r) {
            const Dec v = expr->Eval(r);
            return Compare(v, lo) == 0 || Compare(v, hi) == 0;
          });
        }
        break;
      }
      case 3: {  // aggregates, GROUP BY and HAVING
        std::vector<std::string> out;
        for (int g = 1; g <= 3; ++g) {
          Dec sum;
          bool any = false;
          for (const Row& r : rows_) {
            if (r.g != g || expr->IsNull(r)) continue;
            sum = Add(sum, expr->Eval(r));
            any = true;
          }
          if (any && holds(Compare(sum, at))) out.push_back(std::to_string(g) + ":" + MoneyText(sum));
        }
        sql = "select a.g, sum(" + e + ") from t a group by a.g having sum(" + e + ") " + cmps[cmp] + " " +
              Text(at) + " order by a.g";
        expected = Join(out);
        break;
      }
      case 4: {  // a derived table under another name, then arithmetic on it
        sql = "select x.id, x.e + 0.0001 from (select a.id, " + e + " as e from t a) x where x.e " + cmps[cmp] +
              " " + Text(at) + " order by x.id";
        std::vector<std::string> out;
        for (const Row& r : rows_) {
          const Dec v = expr->Eval(r);
          if (!expr->IsNull(r) && holds(Compare(v, at)))
            out.push_back(std::to_string(r.id) + ":" + MoneyText(Add(v, Dec{1, 4})));
        }
        expected = Join(out);
        break;
      }
      case 5:  // a join with aliases
        sql = "select a.id, " + e + " from t a join u b on a.id = b.id where " + e + " " + cmps[cmp] + " " +
              Text(at) + " order by a.id";
        {
          std::vector<std::string> out;
          for (const Row& r : rows_) {
            const Dec v = expr->Eval(r);
            if (!expr->IsNull(r) && holds(Compare(v, at))) out.push_back(std::to_string(r.id) + ":" + MoneyText(v));
          }
          expected = Join(out);
        }
        break;
      case 6: {  // a sum through a derived table of a join
        sql = "select sum(x.e) from (select " + e + " as e from t a inner join u b on b.id = a.id) x";
        Dec sum;
        for (const Row& r : rows_)
          if (!expr->IsNull(r)) sum = Add(sum, expr->Eval(r));
        expected = valued.empty() ? std::string() : MoneyText(sum);
        break;
      }
      case 7: {  // CAST to money rounds at the fourth decimal, then on
        sql = "select a.id from t a where CAST(" + e + " AS money) * 2 " + cmps[cmp] + " " +
              Text(Mul(Dec{Round4(at), 4}, Dec{2, 0})) + " order by a.id";
        const Dec target = Mul(Dec{Round4(at), 4}, Dec{2, 0});
        expected = ids([&](const Row& r) { return holds(Compare(Mul(Dec{Round4(expr->Eval(r)), 4}, Dec{2, 0}), target)); });
        break;
      }
      case 8: {  // min and max, also through a derived table
        const bool max = Pick(2);
        Dec best = at;
        for (const Row* r : valued) {
          const int c = Compare(expr->Eval(*r), best);
          if (max ? c > 0 : c < 0) best = expr->Eval(*r);
        }
        sql = Pick(2) ? std::string("select ") + (max ? "max(" : "min(") + e + ") from t a"
                      : std::string("select ") + (max ? "max" : "min") + "(y.v) from (select " + e +
                            " as v from t a) y";
        expected = valued.empty() ? std::string() : MoneyText(best);
        break;
      }
      case 9: {  // avg, rounded once, by group
        std::vector<std::string> out;
        for (int g = 1; g <= 3; ++g) {
          Dec sum;
          std::int64_t count = 0, rows = 0;
          for (const Row& r : rows_) {
            if (r.g != g) continue;
            ++rows;
            if (expr->IsNull(r)) continue;
            sum = Add(sum, expr->Eval(r));
            ++count;
          }
          if (rows > 0) out.push_back(std::to_string(g) + ":" + (count ? MoneyText(Div4(sum, Dec{count, 0})) : ""));
        }
        sql = "select a.g, avg(" + e + ") from t a group by a.g order by a.g";
        expected = Join(out);
        break;
      }
      case 10: {  // INSERT ... SELECT into a money column: what is stored
        cn_.Execute(QStringLiteral("delete from w"));
        cn_.Execute(QString::fromStdString("insert into w (id, m) select a.id, " + e + " from t a"));
        // Ten-thousandths of what is stored, reckoned exactly.
        sql = "select w.id, w.m * 10000 from w order by w.id";
        std::vector<std::string> out;
        for (const Row& r : rows_)
          out.push_back(std::to_string(r.id) + ":" +
                        (expr->IsNull(r) ? std::string() : std::to_string(Round4(expr->Eval(r)))));
        expected = Join(out);
        break;
      }
      case 11: {  // a scalar sub-query as a money operand
        Generator sub(static_cast<std::uint32_t>(rng_()), false, "c.");
        std::string se;
        std::unique_ptr<Node> subExpr = sub.MoneyExpr(se);
        const std::string query = "(select " + se + " from t c where c.id = a.id)";
        std::vector<std::string> out;
        if (Pick(2)) {
          sql = "select a.id, " + query + " + 0.0001 from t a order by a.id";
          for (const Row& r : rows_)
            out.push_back(std::to_string(r.id) + ":" +
                          (subExpr->IsNull(r) ? std::string() : MoneyText(Add(subExpr->Eval(r), Dec{1, 4}))));
        } else {
          const Row& target = pickValued();
          const Dec value = subExpr->IsNull(target) ? Dec{} : subExpr->Eval(target);
          sql = "select a.id from t a where " + query + " * 2 " + cmps[cmp] + " " + Text(Mul(value, Dec{2, 0})) +
                " order by a.id";
          for (const Row& r : rows_)
            if (!subExpr->IsNull(r) && holds(Compare(subExpr->Eval(r), value))) out.push_back(std::to_string(r.id));
        }
        expected = Join(out);
        break;
      }
      default: {  // date-times: comparisons, BETWEEN, IN, max through a derived table
        const QDateTime when = pick.d;
        const QString literal = when.toString(when.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                                 : QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        const std::string lit = "'" + literal.toStdString() + "'";
        auto cmpTime = [&](const QDateTime& a, const QDateTime& b) { return a < b ? -1 : a > b ? 1 : 0; };
        const int kind = Pick(4);
        if (kind == 0) {
          sql = std::string("select a.id from t a where a.d ") + cmps[cmp] + " " + lit + " order by a.id";
          expected = ids([&](const Row& r) { return holds(cmpTime(r.d, when)); });
        } else if (kind == 1) {
          const QDateTime hi = when.addSecs(Pick(100000));
          sql = "select a.id from t a where a.d between " + lit + " and '" +
                hi.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")).toStdString() + "' order by a.id";
          expected = ids([&](const Row& r) { return r.d >= when && r.d <= hi; });
        } else if (kind == 2) {
          sql = "select a.id from t a where a.d in (" + lit + ", '2000/01/01') order by a.id";
          expected = ids([&](const Row& r) { return r.d == when; });
        } else {
          QDateTime best;
          for (const Row& r : rows_)
            if (r.g == pick.g && (!best.isValid() || r.d > best)) best = r.d;
          sql = "select y.latest from (select g, max(d) as latest from t group by g) y where y.g = " +
                std::to_string(pick.g);
          expected = best.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toStdString();
          sqlOut = sql;
          db::Recordset rs = cn_.Execute(QString::fromStdString(sql));
          if (rs.Eof()) return "no row";
          const db::Value v = rs.Fields(0);
          if (v.kind() != db::Value::Kind::DateTime) return "not a date-time: " + v.ToString().toStdString();
          if (v.ToDateTime() != best) return "got " + v.ToString().toStdString();
          return {};
        }
        break;
      }
    }
    sqlOut = sql;
    std::string actual;
    try {
      db::Recordset rs = cn_.Execute(QString::fromStdString(sql));
      std::vector<std::string> out;
      for (; !rs.Eof(); rs.MoveNext()) {
        std::vector<std::string> fields;
        for (int i = 0; i < rs.FieldCount(); ++i) {
          const db::Value v = rs.Fields(i);
          const bool money = i > 0 || form == 0 || form == 6 || form == 8;
          if (money && v.kind() != db::Value::Kind::Currency && !v.IsNull())
            return "not money: " + v.ToString().toStdString();
          fields.push_back(v.ToString().toStdString());
        }
        out.push_back(Join(fields, ":"));
      }
      actual = Join(out);
    } catch (const db::DbError& err) {
      return "raised " + err.Description().toStdString();
    }
    if (actual != expected) return "got [" + actual + "], expected [" + expected + "]";
    return {};
  }

  tpt::TempDir dir_;
  db::Connection cn_;
  Dialect dialect_;
  std::mt19937 rng_;
  std::vector<Row> rows_;
};

int FromEnvironment(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

TEST(DialectDifferential, TypedPassMatchesAnExactReference) {
  const int statements = FromEnvironment("TP_DIFF_STATEMENTS", 300);
  const std::uint32_t seed = static_cast<std::uint32_t>(FromEnvironment("TP_DIFF_SEED", 20261215));
  int failures = 0;
  for (Dialect dialect : {Dialect::SqlServer, Dialect::Jet}) {
    // A fresh set of rows every 100 statements.
    for (int done = 0, round = 0; done < statements; ++round) {
      Differential diff(dialect, seed + static_cast<std::uint32_t>(round) * 7919u);
      for (int k = 0; k < 100 && done < statements; ++k, ++done) {
        std::string sql;
        const std::string problem = diff.One(sql);
        if (!problem.empty() && ++failures <= 20)
          ADD_FAILURE() << (dialect == Dialect::Jet ? "Jet: " : "SqlServer: ") << sql << "\n  " << problem;
      }
    }
  }
  EXPECT_EQ(failures, 0) << "of " << statements << " statements per dialect";
  std::printf("differential: %d statements per dialect, seed %u, %d differed\n", statements, seed, failures);
}

}  // namespace
