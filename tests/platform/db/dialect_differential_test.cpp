// A random differential test of the typed pass: statements over money and
// date-time columns (expressions with '+', '-', '*', '/', '%' and Null
// operands in select lists, aggregates with avg, GROUP BY and HAVING, WHERE,
// BETWEEN, IN, CAST, derived tables, joins with aliases, scalar sub-queries,
// INSERT ... SELECT into a money column) run on both dialects and are
// checked against an exact decimal and date-time reference computed here.
// The same statements read through a plain view of the table; parenthesized
// groups of numbers name a whole-number column that may be zero inside
// money arithmetic (m + (1 / p), m + (0.05 % p), signs and groups nested);
// UNION and UNION ALL branches, a money item in any of them, make up a
// result, derived tables, CTEs and the rows of INSERT ... SELECT; WITH comes
// before INSERT and UPDATE; an UPDATE takes its amount from a scalar
// sub-query; and nullif, iif (IIf), floor, ceiling and sign are given money
// arguments. The suite runs a few hundred statements with a fixed seed;
// TP_DIFF_STATEMENTS and TP_DIFF_SEED run more (and other) ones.
//
// The reference: arithmetic exact in decimal, money results rounded half
// away from zero at the fourth decimal where they are read, written or cast;
// a quotient with a money operand rounded so where it is formed; a quotient
// of whole numbers that are not money truncated; '%' exact with the sign of
// the dividend; a Null operand makes the expression Null; stay within 15
// significant digits, which the layer passes exactly between a
// parenthesized group and the chain around it. A UNION column is money when
// an item of any branch is; a view's column has the type of the table's.
//
// Each statement ends in one of two outcomes: the exact result or a refusal
// (a db::DbError; a refused write leaves the table as it was). Refused:
// a function the layer does not reckon over money (nullif, iif, floor,
// ceiling, sign), a zero divisor, a quotient of numbers that are not money
// where one of them has decimals and that does not divide exactly. Where a
// Null and such an error meet in one row, or a quotient of numbers with
// decimals divides exactly or stands where no row reaches it, either outcome
// is right, but a result that comes back is still compared.

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/value.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <functional>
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
// a / b truncated to a whole number.
Dec Truncated(const Dec& a, const Dec& b) {
  const int s = std::max(a.scale, b.scale);
  return Dec{Scaled(a, s).m / Scaled(b, s).m, 0};
}
Dec Neg(const Dec& a) { return Dec{-a.m, a.scale}; }
int Compare(const Dec& a, const Dec& b) {
  const int s = std::max(a.scale, b.scale);
  const __int128 x = Scaled(a, s).m, y = Scaled(b, s).m;
  return x < y ? -1 : x > y ? 1 : 0;
}
// The whole number at or below (up) or at or above (!up) d.
Dec Whole(const Dec& d, bool up) {
  __int128 div = 1;
  for (int k = 0; k < d.scale; ++k) div *= 10;
  __int128 q = d.m / div;
  if (d.m % div != 0 && (d.m < 0) == !up) q += up ? 1 : -1;
  return Dec{q, 0};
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
// A literal as it stands among operands: a negative one in parentheses.
std::string Operand(const Dec& d) { return d.m < 0 ? "(" + Text(d) + ")" : Text(d); }
std::string MoneyText(const Dec& d) { return db::Currency{Round4(d)}.ToString().toStdString(); }

struct Row {
  int id;
  int g;
  Dec m, n;        // t.m, t.n (money; n never zero)
  Dec z;           // t.z (money), Null where zNull
  bool zNull = false;
  Dec um;          // u.m (money) of the row of u with the same id
  QDateTime d;     // t.d
  std::int64_t p;  // t.p (a whole number, not money; may be zero)
  Dec r;           // t.r (float, five decimals at most)
};

// What evaluating an expression over a row met: a Null operand, an error
// (a zero divisor, a quotient of numbers with decimals).
struct Met {
  bool null = false;
  bool error = false;
};

// An expression over one row of t (alias a) and, in joins, u (alias b).
struct Node {
  enum Kind { Column, Literal, Cast, Binary, Negate, Parens, Case, Func } kind = Literal;
  int column = 0;  // 0: m, 1: n, 2: b.m, 3: z, 4: p, 5: g, 6: r
  Dec value;       // of a literal; nullif's second argument
  char op = '+';
  std::string func;  // nullif, iif, floor, ceiling, sign
  std::unique_ptr<Node> left, right;
  bool money = false;  // has a money operand
  bool whole = false;  // a whole number that is not money (an integer to the engines)

  Dec Eval(const Row& r, Met& met) const {
    switch (kind) {
      case Column:
        if (column == 3 && r.zNull) met.null = true;
        switch (column) {
          case 0: return r.m;
          case 1: return r.n;
          case 2: return r.um;
          case 3: return r.z;
          case 4: return Dec{r.p, 0};
          case 5: return Dec{r.g, 0};
          default: return r.r;
        }
      case Literal: return value;
      case Cast: return Dec{Round4(left->Eval(r, met)), 4};
      case Binary: {
        const Dec a = left->Eval(r, met), b = right->Eval(r, met);
        if ((op == '/' || op == '%') && b.m == 0) {
          met.error = true;
          return {};
        }
        switch (op) {
          case '*': return Mul(a, b);
          case '/':
            if (left->money || right->money) return Div4(a, b);
            // Whole numbers truncate. A quotient of numbers with decimals is
            // refused, but may run where it divides exactly.
            if ((left->whole && right->whole) || Mod(a, b).m == 0) return Truncated(a, b);
            met.error = true;
            return {};
          case '%': return Mod(a, b);
          default: return Add(a, b, op == '-');
        }
      }
      case Negate: return Neg(left->Eval(r, met));
      case Parens: return left->Eval(r, met);
      case Case: return r.g == 1 ? left->Eval(r, met) : right->Eval(r, met);
      case Func: {
        if (func == "iif") return r.g == 1 ? left->Eval(r, met) : right->Eval(r, met);
        const Dec a = left->Eval(r, met);
        if (func == "nullif") {
          if (Compare(a, value) == 0) met.null = true;
          return a;
        }
        if (func == "sign") return Dec{Compare(a, Dec{}), 0};
        return Whole(a, func == "ceiling");
      }
    }
    return {};
  }

  // A function the layer does not reckon, over money: the statement is
  // refused whatever the rows.
  bool Refused() const {
    return kind == Func || (left && left->Refused()) || (right && right->Refused());
  }
  // A quotient of numbers with decimals: refused where it is reckoned
  // (unless it divides exactly, when either outcome is right).
  bool NumberQuotient() const {
    return (kind == Binary && op == '/' && !left->money && !right->money && !(left->whole && right->whole)) ||
           (left && left->NumberQuotient()) || (right && right->NumberQuotient());
  }
};

// Whether the expression has a value over the row (no Null, no error).
bool Valued(const Node& x, const Row& r) {
  Met met;
  x.Eval(r, met);
  return !met.null && !met.error;
}

// The outcome a statement must come to: the result, or a refusal.
struct Expected {
  std::string value;
  bool refuse = false;     // must be refused
  bool mayRefuse = false;  // may be refused instead of giving the result
};

// An error in a row refuses the statement; where it meets a Null, the
// statement may be refused.
void Note(const Met& met, Expected& ex) {
  if (met.error) (met.null ? ex.mayRefuse : ex.refuse) = true;
}

// Notes what the expression x, reckoned over the rows for which `over`
// holds, makes of the statement's outcome.
void Account(const Node& x, const std::vector<Row>& rows, const std::function<bool(const Row&)>& over,
             Expected& ex) {
  ex.refuse = ex.refuse || x.Refused();
  ex.mayRefuse = ex.mayRefuse || x.NumberQuotient();
  for (const Row& r : rows) {
    if (!over(r)) continue;
    Met met;
    x.Eval(r, met);
    Note(met, ex);
  }
}

// A number literal (a whole number when it has no decimals).
std::unique_ptr<Node> LiteralNode(const Dec& v, std::string& text) {
  auto node = std::make_unique<Node>();
  node->value = v;
  node->whole = v.scale == 0;
  text = Operand(v);
  return node;
}

class Generator {
 public:
  Generator(std::uint32_t seed, bool join, const std::string& qualifier, bool funcs = false, bool jet = false)
      : rng_(seed), join_(join), funcs_(funcs), jet_(jet), q_(qualifier) {}

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  std::unique_ptr<Node> ColumnNode(int column, std::string& text) {
    auto node = std::make_unique<Node>();
    node->kind = Node::Column;
    node->column = column;
    node->money = column <= 3;
    node->whole = column == 4 || column == 5;
    static const char* names[] = {"m", "n", "m", "z", "p", "g", "r"};
    text = (column == 2 ? "b." : q_) + names[column];
    return node;
  }

  // An expression with at most `muls` money multiplications left. Inside a
  // group of numbers (numbers_) no operand is money.
  std::unique_ptr<Node> Expr(int depth, int& muls, std::string& text) {
    auto node = std::make_unique<Node>();
    int choice = depth <= 0 ? Pick(3) : Pick(11);
    if (numbers_ && (choice == 3 || choice == 6)) choice = choice == 3 ? 0 : 5;
    if (choice <= 1) {
      if (numbers_ || Pick(6) == 0) return ColumnNode(4, text);
      return ColumnNode(join_ ? Pick(4) : Pick(6) < 4 ? Pick(2) : 3, text);
    }
    if (choice == 2) {
      // Whole numbers and decimals of up to two places, small; now and then
      // halves (1.5, 2.00), whose sums come out whole.
      const int scale = Pick(3);
      std::int64_t v = Pick(2000) - 1000;
      if (scale == 0) v = Pick(7) - 3;
      else if (Pick(numbers_ ? 2 : 3) == 0) v = (Pick(21) - 10) * (scale == 1 ? 5 : 50);
      return LiteralNode(Dec{v, scale}, text);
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
      node->whole = node->left->whole;
      const bool atom = node->left->kind == Node::Column || node->left->kind == Node::Parens;
      text = atom ? "-" + inner : "-(" + inner + ")";
      if (!atom) {
        auto parens = std::make_unique<Node>();
        parens->kind = Node::Parens;
        parens->left = std::move(node->left);
        parens->money = parens->left->money;
        parens->whole = parens->left->whole;
        node->left = std::move(parens);
      }
      return node;
    }
    if (choice == 5) {
      std::string inner;
      node->kind = Node::Parens;
      // Half of the groups in money arithmetic hold numbers only, among them
      // the whole-number column: m + (1 / p), m + (0.05 % p).
      const bool numbers = !numbers_ && Pick(2) == 0;
      if (numbers) numbers_ = true;
      node->left = Expr(numbers ? std::max(depth - 1, 1) : depth - 1, muls, inner);
      if (numbers && Pick(3) == 0) {
        // The group divided by a whole number: ((0.5 + 0.5) / 3) truncates
        // only where the group is whole to the engines.
        auto quotient = std::make_unique<Node>();
        quotient->kind = Node::Binary;
        quotient->op = '/';
        auto group = std::make_unique<Node>();
        group->kind = Node::Parens;
        group->whole = node->left->whole;
        group->left = std::move(node->left);
        quotient->left = std::move(group);
        std::string d;
        quotient->right = Pick(2) ? ColumnNode(4, d) : LiteralNode(Dec{1 + Pick(4), 0}, d);
        quotient->whole = quotient->left->whole;
        node->left = std::move(quotient);
        inner = "(" + inner + ") / " + d;
      }
      if (numbers) numbers_ = false;
      node->money = node->left->money;
      node->whole = node->left->whole;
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
    if (choice == 7 && funcs_ && !numbers_) return Function(depth, muls, text);
    // A binary operator; parentheses where precedence needs them.
    node->kind = Node::Binary;
    const int op = Pick(5);
    node->op = "+-*/%"[op];
    std::string a, b;
    node->left = Expr(depth - 1, muls, a);
    if (node->op == '/' || node->op == '%') {
      node->right = Divisor(b);
      // A quotient of numbers that are not money: whole numbers truncate,
      // any other is refused (now and then).
      if (node->op == '/' && !node->left->money && !node->right->money &&
          !(node->left->whole && node->right->whole) && Pick(4) != 0)
        node->op = '*';
    } else {
      node->right = Expr(depth - 1, muls, b);
    }
    if (node->op == '*' && node->left->money && node->right->money) {
      if (muls == 0) node->op = '+';
      else --muls;
    }
    node->money = node->left->money || node->right->money;
    node->whole = !node->money && node->left->whole && node->right->whole;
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

  // nullif, iif (IIf), floor, ceiling or sign over a money argument.
  std::unique_ptr<Node> Function(int depth, int& muls, std::string& text) {
    auto node = std::make_unique<Node>();
    node->kind = Node::Func;
    node->money = true;
    static const char* names[] = {"nullif", "iif", "floor", "ceiling", "sign"};
    node->func = names[Pick(5)];
    auto money = [&](std::string& t) {
      std::unique_ptr<Node> x = Expr(depth - 1, muls, t);
      return x->money ? std::move(x) : ColumnNode(0, t);
    };
    std::string a, b;
    node->left = money(a);
    if (node->func == "iif") {
      node->right = money(b);
      text = std::string(jet_ ? "IIf(" : "iif(") + q_ + "g = 1, " + a + ", " + b + ")";
    } else if (node->func == "nullif") {
      node->value = Dec{Pick(3) - 1, 0};
      text = "nullif(" + a + ", " + Operand(node->value) + ")";
    } else {
      text = node->func + "(" + a + ")";
    }
    return node;
  }

  // A divisor: a number that is not zero, a money cast, the column n
  // (never zero) or the column p (zero in some rows).
  std::unique_ptr<Node> Divisor(std::string& text) {
    const int choice = Pick(5);
    if (choice == 0 && !join_ && !numbers_) return ColumnNode(1, text);
    if (choice == 2 || (numbers_ && Pick(2) == 0)) return ColumnNode(4, text);
    std::int64_t v = 0;
    const int scale = Pick(3);
    while (v == 0) v = scale == 0 ? Pick(13) - 6 : Pick(2000) - 1000;
    if (choice == 1 && !numbers_) {
      auto node = std::make_unique<Node>();
      node->kind = Node::Cast;
      std::string inner;
      node->left = LiteralNode(Dec{v, scale}, inner);
      node->money = true;
      text = "CAST(" + Text(node->left->value) + " AS money)";
      return node;
    }
    return LiteralNode(Dec{v, scale}, text);
  }

  // A money expression (at least one money operand).
  std::unique_ptr<Node> MoneyExpr(std::string& text) {
    int muls = 1;
    if (funcs_ && Pick(2)) {
      // A function over money, now and then reckoned on (nullif(m, 0) / 2).
      std::string f, b;
      auto node = Function(1 + Pick(2), muls, f);
      if (Pick(2)) {
        text = f;
        return node;
      }
      auto chain = std::make_unique<Node>();
      chain->kind = Node::Binary;
      chain->op = "+-*/%"[Pick(5)];
      chain->left = std::move(node);
      chain->right = Divisor(b);
      chain->money = true;
      text = f + " " + chain->op + " " + b;
      return chain;
    }
    auto node = Expr(1 + Pick(3), muls, text);
    if (!node->money) {
      auto sum = std::make_unique<Node>();
      sum->kind = Node::Binary;
      sum->op = '+';
      std::string m;
      sum->left = ColumnNode(0, m);
      sum->right = std::move(node);
      sum->money = true;
      text = m + " + " + (sum->right->kind == Node::Binary ? "(" + text + ")" : text);
      return sum;
    }
    return node;
  }

  std::mt19937 rng_;
  bool join_;
  bool funcs_;
  bool jet_;
  bool numbers_ = false;
  std::string q_;
};

const char* const kServerTables[] = {
    "CREATE TABLE t (id int, g int, m money, n money, d datetime, z money NULL, p int, r float)",
    "CREATE TABLE u (id int, m money, k int)",
    "CREATE TABLE w (id int, m money NULL)",
    "create view vv as select id, g, m, n, z, p, r from t",
};
const char* const kJetTables[] = {
    "CREATE TABLE t (id LONG, g LONG, m CURRENCY, n CURRENCY, d DATETIME, z CURRENCY, p LONG, r DOUBLE)",
    "CREATE TABLE u (id LONG, m CURRENCY, k LONG)",
    "CREATE TABLE w (id LONG, m CURRENCY)",
    "create view vv as select id, g, m, n, z, p, r from t",
};

std::string Join(const std::vector<std::string>& v, const char* sep = ",") {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? sep : "") + v[i];
  return out;
}

// A branch of a UNION: its item over the rows with lo < id <= hi.
struct Branch {
  std::unique_ptr<Node> item;
  std::string text;
  std::string source;  // t or the view vv
  int lo = 0, hi = 8;
  bool In(const Row& r) const { return r.id > lo && r.id <= hi; }
};

// An operator and operand after a money value (`x.e / 2`, `... * x.k`).
struct Tail {
  char op = 0;  // none
  Dec value;
  bool byP = false;  // the operand is the row's p
  std::string text;

  Dec Apply(const Dec& v, const Row& r, Met& met) const {
    if (!op) return v;
    const Dec b = byP ? Dec{r.p, 0} : value;
    if ((op == '/' || op == '%') && b.m == 0) {
      met.error = true;
      return {};
    }
    switch (op) {
      case '*': return Mul(v, b);
      case '/': return Div4(v, b);
      case '%': return Mod(v, b);
      default: return Add(v, b, op == '-');
    }
  }
};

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
    static const std::int64_t wholes[] = {1, 2, 3, -1, -2, 7, 4, -3, 5, 0, 6, -5};
    // Floats whose fifth decimal is no half-way point.
    static const std::int64_t floats[] = {12346, 267891, -700007, 150000, 0, 1234567};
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
      r.p = wholes[rng_() % std::size(wholes)];
      r.r = Dec{floats[rng_() % std::size(floats)], 5};
      if (id % 2) r.d = r.d.addMSecs(-r.d.time().msec());  // written without a fraction
      // Date-times in the forms the programs write: a one-digit hour, ISO.
      const QString dt = id % 2 ? r.d.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"))
                                : r.d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
      rows_.push_back(r);
      cn_.Execute(QStringLiteral("insert into t values (%1, %2, %3, %4, '%5', %6, %7, %8)")
                      .arg(id)
                      .arg(r.g)
                      .arg(QString::fromStdString(Text(r.m)), QString::fromStdString(Text(r.n)), dt,
                           r.zNull ? QStringLiteral("null") : QString::fromStdString(Text(r.z)))
                      .arg(static_cast<qlonglong>(r.p))
                      .arg(QString::fromStdString(Text(r.r))));
      cn_.Execute(QStringLiteral("insert into u values (%1, %2, %3)")
                      .arg(id)
                      .arg(QString::fromStdString(Text(r.um)))
                      .arg(id % 3));
    }
  }

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  bool Jet() const { return dialect_ == Dialect::Jet; }
  // The table, or now and then the plain view of it.
  std::string Source() { return Pick(3) == 0 ? "vv" : "t"; }

  // An item of a UNION branch that is no money: whole numbers in a query
  // (the union column is then money, as the engines rank the types); in a
  // write also decimals and the float column, which the money column
  // rounds. (Not a product of numbers with decimals: through a derived
  // table or CTE that is SQLite's floating point, as Jet's Double, before
  // the money column rounds it.)
  std::unique_ptr<Node> NumberItem(bool write, std::string& text) {
    Generator gen(static_cast<std::uint32_t>(rng_()), false, "a.");
    const int kind = Pick(write ? 6 : 4);
    if (kind == 0) return gen.ColumnNode(4, text);  // a.p
    if (kind == 1) return gen.ColumnNode(5, text);  // a.g
    if (kind == 2) return LiteralNode(Dec{Pick(7) - 3, 0}, text);
    if (kind == 4) return gen.ColumnNode(6, text);  // a.r
    if (kind == 5) return LiteralNode(Dec{Pick(200001) - 100000, 5}, text);
    // a.p - a.g, a.p * 2; in a write a.p * 0.000nn
    auto node = std::make_unique<Node>();
    std::string a, b;
    node->kind = Node::Binary;
    node->left = gen.ColumnNode(4, a);
    if (kind == 6) {
      node->op = '*';
      node->right = LiteralNode(Dec{Pick(40) + 1, 5}, b);
    } else if (Pick(2)) {
      node->op = '-';
      node->right = gen.ColumnNode(5, b);
    } else {
      node->op = '*';
      node->right = LiteralNode(Dec{2, 0}, b);
    }
    node->whole = node->left->whole && node->right->whole;
    text = a + " " + node->op + " " + b;
    return node;
  }

  // The branches of a UNION over the rows, 1 to 3 (2 to 3 unless `single`),
  // each a range of ids; at least one item money, often not the first.
  std::vector<Branch> Branches(bool write, bool single, bool funcs) {
    const int count = single ? 1 + Pick(3) : 2 + Pick(2);
    std::vector<int> cuts;
    while (static_cast<int>(cuts.size()) < count - 1) {
      const int c = 1 + Pick(7);
      if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<Branch> out(static_cast<std::size_t>(count));
    const int moneyAt = count == 1 || Pick(2) ? count - 1 : Pick(count);
    for (int b = 0; b < count; ++b) {
      Branch& br = out[static_cast<std::size_t>(b)];
      br.lo = b == 0 ? 0 : cuts[static_cast<std::size_t>(b - 1)];
      br.hi = b == count - 1 ? 8 : cuts[static_cast<std::size_t>(b)];
      br.source = Source();
      if (b == moneyAt || (b > 0 && Pick(2))) {
        Generator gen(static_cast<std::uint32_t>(rng_()), false, "a.", funcs, Jet());
        br.item = gen.MoneyExpr(br.text);
      } else {
        br.item = NumberItem(write, br.text);
      }
    }
    return out;
  }

  // select a.id, <item> as e[, a.p as k] from ... where <its ids> union [all] ...
  std::string UnionText(const std::vector<Branch>& branches, bool withP) {
    std::string sql;
    for (std::size_t b = 0; b < branches.size(); ++b) {
      const Branch& br = branches[b];
      if (b > 0) sql += Pick(2) ? " union all " : " union ";
      sql += "select a.id, " + br.text + " as e" + (withP ? ", a.p as k" : "") + " from " + br.source + " a";
      if (br.lo > 0 && br.hi < 8)
        sql += " where a.id > " + std::to_string(br.lo) + " and a.id <= " + std::to_string(br.hi);
      else if (br.lo > 0)
        sql += " where a.id > " + std::to_string(br.lo);
      else if (br.hi < 8)
        sql += " where a.id <= " + std::to_string(br.hi);
    }
    return sql;
  }

  const Branch& BranchOf(const std::vector<Branch>& branches, const Row& r) {
    for (const Branch& br : branches)
      if (br.In(r)) return br;
    return branches.front();
  }

  void AccountBranches(const std::vector<Branch>& branches, Expected& ex) {
    for (const Branch& br : branches) Account(*br.item, rows_, [&](const Row& r) { return br.In(r); }, ex);
  }

  // An operator and operand after a money value; p only where `byP`.
  Tail MakeTail(bool byP, const std::string& pName) {
    Tail tail;
    if (Pick(4) == 0) return tail;
    tail.op = "+-*/%"[Pick(5)];
    if (byP && Pick(3) == 0) {
      tail.byP = true;
      if (tail.op == '+' || tail.op == '-') tail.op = '/';
      tail.text = std::string(" ") + tail.op + " " + pName;
      return tail;
    }
    std::int64_t v = 0;
    const int scale = Pick(3);
    while (v == 0) v = scale == 0 ? Pick(13) - 6 : Pick(2000) - 1000;
    tail.value = Dec{v, scale};
    tail.text = std::string(" ") + tail.op + " " + Operand(tail.value);
    return tail;
  }

  // What the writes leave in w: id, the amount as read, and in
  // ten-thousandths what is stored beyond four decimals (zero where the
  // write rounded).
  static constexpr const char* kReadBack = "select w.id, w.m, w.m % 0.0001 * 10000 from w order by w.id";

  // Runs a query; empty when its outcome is the expected one. Fields from
  // moneyFrom on must be money.
  std::string Query(const std::string& sql, const Expected& ex, int moneyFrom) {
    std::string actual;
    try {
      db::Recordset rs = cn_.Execute(QString::fromStdString(sql));
      std::vector<std::string> out;
      for (; !rs.Eof(); rs.MoveNext()) {
        std::vector<std::string> fields;
        for (int i = 0; i < rs.FieldCount(); ++i) {
          const db::Value v = rs.Fields(i);
          if (!ex.refuse && moneyFrom >= 0 && i >= moneyFrom && v.kind() != db::Value::Kind::Currency && !v.IsNull())
            return "not money: " + v.ToString().toStdString();
          fields.push_back(v.ToString().toStdString());
        }
        out.push_back(Join(fields, ":"));
      }
      actual = Join(out);
    } catch (const db::DbError& err) {
      if (ex.refuse || ex.mayRefuse) return {};
      return "raised " + err.Description().toStdString() + "; expected [" + ex.value + "]";
    }
    if (ex.refuse) return "not refused: got [" + actual + "]";
    if (actual != ex.value) return "got [" + actual + "], expected [" + ex.value + "]";
    return {};
  }

  // Runs a write into w (holding `before`, as the read-back shows it) and
  // checks what it left: ex.value, or w unchanged where it was refused.
  std::string Write(const std::string& sql, const Expected& ex, const std::string& before) {
    bool refused = false;
    try {
      cn_.Execute(QString::fromStdString(sql));
    } catch (const db::DbError& err) {
      if (!ex.refuse && !ex.mayRefuse)
        return "raised " + err.Description().toStdString() + "; expected to store [" + ex.value + "]";
      refused = true;
    }
    Expected left;
    left.value = refused ? before : ex.value;
    const std::string problem = Query(kReadBack, left, 1);
    if (refused) return problem.empty() ? std::string() : "refused, but w changed: " + problem;
    if (ex.refuse)
      return "not refused; stored " + (problem.empty() ? "[" + ex.value + "] as reckoned here" : problem);
    return problem.empty() ? std::string() : "stored: " + problem;
  }

  // Empties w, or fills it with an amount of 1 for each row of t; returns
  // the read-back of it.
  std::string ResetW(bool filled) {
    cn_.Execute(QStringLiteral("delete from w"));
    if (!filled) return {};
    std::vector<std::string> out;
    for (const Row& r : rows_) {
      cn_.Execute(QStringLiteral("insert into w (id, m) values (%1, 1)").arg(r.id));
      out.push_back(std::to_string(r.id) + ":1:0");
    }
    return Join(out);
  }

  // The read-back of w after writing value(r) into the row of each id
  // (Null where it is no value), and what its rows make of the outcome.
  template <typename F>
  void Stored(F value, Expected& ex) {
    std::vector<std::string> out;
    for (const Row& r : rows_) {
      Met met;
      const Dec v = value(r, met);
      Note(met, ex);
      out.push_back(std::to_string(r.id) + ":" + (met.null || met.error ? std::string(":") : MoneyText(v) + ":0"));
    }
    ex.value = Join(out);
  }

  // Runs one random statement; empty when it matched, else what differed.
  std::string One(std::string& sqlOut) {
    const int form = Pick(20);
    const bool funcs = Pick(5) == 0;
    std::string sql;
    Expected ex;
    const bool join = form == 5 || form == 6;
    Generator gen(static_cast<std::uint32_t>(rng_()), join, join || Pick(2) ? "a." : "", funcs, Jet());
    std::string e;
    std::unique_ptr<Node> expr = gen.MoneyExpr(e);
    const std::string src = Source();
    // The date-time forms do not use the expression; every other form
    // reckons it over every row.
    const bool dates = form >= 12 && form <= 14;
    if (!dates) Account(*expr, rows_, [](const Row&) { return true; }, ex);
    auto valued = [&](const Row& r) { return Valued(*expr, r); };
    // A condition on a Null value holds for no row.
    auto ids = [&](auto pred) {
      std::vector<std::string> out;
      for (const Row& r : rows_)
        if ((dates || valued(r)) && pred(r)) out.push_back(std::to_string(r.id));
      return Join(out);
    };
    auto value = [&](const Row& r) {
      Met met;
      return expr->Eval(r, met);
    };
    auto text = [&](const Row& r) { return valued(r) ? MoneyText(value(r)) : std::string(); };
    // The values compared with: of rows where the expression has one.
    std::vector<const Row*> withValue;
    for (const Row& r : rows_)
      if (valued(r)) withValue.push_back(&r);
    auto pickValued = [&]() -> const Row& {
      return withValue.empty() ? rows_[0]
                               : *withValue[static_cast<std::size_t>(Pick(static_cast<int>(withValue.size())))];
    };
    const Row& pick = pickValued();
    const Dec at = withValue.empty() ? Dec{} : value(pick);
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
    int moneyFrom = 1;
    switch (form) {
      case 0:  // the select list
        sql = "select " + e + " from " + src + " a order by a.id";
        {
          std::vector<std::string> out;
          for (const Row& r : rows_) out.push_back(text(r));
          ex.value = Join(out);
        }
        moneyFrom = 0;
        break;
      case 1:  // WHERE with a comparison
        sql = "select a.id from " + src + " a where " + e + " " + cmps[cmp] + " " + Text(at) + " order by a.id";
        ex.value = ids([&](const Row& r) { return holds(Compare(value(r), at)); });
        break;
      case 2: {  // BETWEEN and IN
        const Row& other = pickValued();
        Dec lo = at, hi = withValue.empty() ? Dec{} : value(other);
        if (Compare(lo, hi) > 0) std::swap(lo, hi);
        if (Pick(2)) {
          sql = "select a.id from " + src + " a where " + e + " between " + Text(lo) + " and " + Text(hi) +
                " order by a.id";
          ex.value = ids([&](const Row& r) {
            const Dec v = value(r);
            return Compare(v, lo) >= 0 && Compare(v, hi) <= 0;
          });
        } else {
          sql = "select a.id from " + src + " a where " + e + " in (" + Text(lo) + ", " + Text(hi) +
                ") order by a.id";
          ex.value = ids([&](const Row& r) {
            const Dec v = value(r);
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
            if (r.g != g || !valued(r)) continue;
            sum = Add(sum, value(r));
            any = true;
          }
          if (any && holds(Compare(sum, at))) out.push_back(std::to_string(g) + ":" + MoneyText(sum));
        }
        sql = "select a.g, sum(" + e + ") from " + src + " a group by a.g having sum(" + e + ") " + cmps[cmp] +
              " " + Text(at) + " order by a.g";
        ex.value = Join(out);
        break;
      }
      case 4: {  // a derived table under another name, then arithmetic on it
        sql = "select x.id, x.e + 0.0001 from (select a.id, " + e + " as e from " + src + " a) x where x.e " +
              cmps[cmp] + " " + Text(at) + " order by x.id";
        std::vector<std::string> out;
        for (const Row& r : rows_) {
          if (valued(r) && holds(Compare(value(r), at)))
            out.push_back(std::to_string(r.id) + ":" + MoneyText(Add(value(r), Dec{1, 4})));
        }
        ex.value = Join(out);
        break;
      }
      case 5:  // a join with aliases
        sql = "select a.id, " + e + " from " + src + " a join u b on a.id = b.id where " + e + " " + cmps[cmp] +
              " " + Text(at) + " order by a.id";
        {
          std::vector<std::string> out;
          for (const Row& r : rows_) {
            if (valued(r) && holds(Compare(value(r), at)))
              out.push_back(std::to_string(r.id) + ":" + MoneyText(value(r)));
          }
          ex.value = Join(out);
        }
        break;
      case 6: {  // a sum through a derived table of a join
        sql = "select sum(x.e) from (select " + e + " as e from " + src + " a inner join u b on b.id = a.id) x";
        Dec sum;
        for (const Row& r : rows_)
          if (valued(r)) sum = Add(sum, value(r));
        ex.value = withValue.empty() ? std::string() : MoneyText(sum);
        moneyFrom = 0;
        break;
      }
      case 7: {  // CAST to money rounds at the fourth decimal, then on
        const Dec target = Mul(Dec{Round4(at), 4}, Dec{2, 0});
        sql = "select a.id from " + src + " a where CAST(" + e + " AS money) * 2 " + cmps[cmp] + " " + Text(target) +
              " order by a.id";
        ex.value = ids([&](const Row& r) { return holds(Compare(Mul(Dec{Round4(value(r)), 4}, Dec{2, 0}), target)); });
        break;
      }
      case 8: {  // min and max, also through a derived table
        const bool max = Pick(2);
        Dec best = at;
        for (const Row* r : withValue) {
          const int c = Compare(value(*r), best);
          if (max ? c > 0 : c < 0) best = value(*r);
        }
        sql = Pick(2) ? std::string("select ") + (max ? "max(" : "min(") + e + ") from " + src + " a"
                      : std::string("select ") + (max ? "max" : "min") + "(y.v) from (select " + e + " as v from " +
                            src + " a) y";
        ex.value = withValue.empty() ? std::string() : MoneyText(best);
        moneyFrom = 0;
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
            if (!valued(r)) continue;
            sum = Add(sum, value(r));
            ++count;
          }
          if (rows > 0) out.push_back(std::to_string(g) + ":" + (count ? MoneyText(Div4(sum, Dec{count, 0})) : ""));
        }
        sql = "select a.g, avg(" + e + ") from " + src + " a group by a.g order by a.g";
        ex.value = Join(out);
        break;
      }
      case 10: {  // INSERT ... SELECT into a money column: what is stored
        const std::string before = ResetW(false);
        sql = "insert into w (id, m) select a.id, " + e + " from " + src + " a";
        sqlOut = sql;
        Stored([&](const Row& r, Met& met) { return expr->Eval(r, met); }, ex);
        return Write(sql, ex, before);
      }
      case 11: {  // a scalar sub-query as a money operand
        Generator sub(static_cast<std::uint32_t>(rng_()), false, "c.", funcs, Jet());
        std::string se;
        std::unique_ptr<Node> subExpr = sub.MoneyExpr(se);
        ex = Expected{};
        Account(*subExpr, rows_, [](const Row&) { return true; }, ex);
        auto subValued = [&](const Row& r) { return Valued(*subExpr, r); };
        auto subValue = [&](const Row& r) {
          Met met;
          return subExpr->Eval(r, met);
        };
        const std::string query = "(select " + se + " from " + Source() + " c where c.id = a.id)";
        std::vector<std::string> out;
        if (Pick(2)) {
          sql = "select a.id, " + query + " + 0.0001 from " + src + " a order by a.id";
          for (const Row& r : rows_)
            out.push_back(std::to_string(r.id) + ":" +
                          (subValued(r) ? MoneyText(Add(subValue(r), Dec{1, 4})) : std::string()));
        } else {
          const Row& target = pickValued();
          const Dec v = subValued(target) ? subValue(target) : Dec{};
          sql = "select a.id from " + src + " a where " + query + " * 2 " + cmps[cmp] + " " + Text(Mul(v, Dec{2, 0})) +
                " order by a.id";
          for (const Row& r : rows_)
            if (subValued(r) && holds(Compare(subValue(r), v))) out.push_back(std::to_string(r.id));
        }
        ex.value = Join(out);
        break;
      }
      case 15: {  // a UNION, also in a derived table or CTE, then money arithmetic on its column
        ex = Expected{};
        const std::vector<Branch> branches = Branches(false, false, funcs);
        AccountBranches(branches, ex);
        const bool cte = !Jet() && Pick(2);
        const std::string x = cte ? "c" : "x";
        const Tail tail = MakeTail(true, x + ".k");
        const bool sum = Pick(4) == 0;
        const std::string item = sum ? "sum(" + x + ".e" + tail.text + ")" : x + ".e" + tail.text;
        const bool top = !sum && !tail.op && Pick(2);  // the UNION itself
        const std::string body = UnionText(branches, !top);
        if (top)
          sql = body + " order by id";
        else if (cte)
          sql = std::string("with c") + (Pick(2) ? " (id, e, k)" : "") + " as (" + body + ") select " +
                (sum ? "" : "c.id, ") + item + " from c" + (sum ? "" : " order by c.id");
        else
          sql = std::string("select ") + (sum ? "" : "x.id, ") + item + " from (" + body + ") x" +
                (sum ? "" : " order by x.id");
        std::vector<std::string> out;
        Dec total;
        bool any = false;
        for (const Row& r : rows_) {
          const Branch& br = BranchOf(branches, r);
          Met met;
          const Dec v = tail.Apply(br.item->Eval(r, met), r, met);
          Note(met, ex);
          const bool has = !met.null && !met.error;
          if (has) {
            total = Add(total, v);
            any = true;
          }
          out.push_back(std::to_string(r.id) + ":" + (has ? MoneyText(v) : std::string()));
        }
        ex.value = sum ? (any ? MoneyText(total) : std::string()) : Join(out);
        moneyFrom = sum ? 0 : 1;
        break;
      }
      case 16:    // INSERT ... SELECT ... UNION [ALL] into a money column
      case 17: {  // WITH ... INSERT ... SELECT
        ex = Expected{};
        const bool with = form == 17 && !Jet();
        const std::vector<Branch> branches = Branches(true, with, funcs);
        AccountBranches(branches, ex);
        const std::string before = ResetW(false);
        const std::string body = UnionText(branches, false);
        if (with)
          sql = std::string("with c") + (Pick(2) ? " (id, e)" : "") + " as (" + body +
                ") insert into w (id, m) select c.id, c.e from c";
        else if (!Jet() && Pick(2))
          sql = "insert into w (id, m) " + body;
        else
          sql = "insert into w (id, m) select x.id, x.e from (" + body + ") x";
        sqlOut = sql;
        Stored([&](const Row& r, Met& met) { return BranchOf(branches, r).item->Eval(r, met); }, ex);
        return Write(sql, ex, before);
      }
      case 18:  // WITH ... UPDATE, the amount from the CTE (SQL Server)
        if (!Jet()) {
          ex = Expected{};
          const std::vector<Branch> branches = Branches(true, true, funcs);
          AccountBranches(branches, ex);
          const Tail tail = MakeTail(false, {});
          const std::string before = ResetW(true);
          sql = std::string("with c") + (Pick(2) ? " (id, e)" : "") + " as (" + UnionText(branches, false) +
                ") update w set m = (select c.e from c where c.id = w.id)" + tail.text;
          sqlOut = sql;
          Stored([&](const Row& r, Met& met) { return tail.Apply(BranchOf(branches, r).item->Eval(r, met), r, met); },
                 ex);
          return Write(sql, ex, before);
        }
        [[fallthrough]];
      case 19: {  // UPDATE with the amount from a scalar sub-query, also through the view
        const Tail tail = MakeTail(false, {});
        const std::string before = ResetW(true);
        sql = "update w set m = (select " + e + " from " + src + " a where a.id = w.id)" + tail.text;
        sqlOut = sql;
        Stored([&](const Row& r, Met& met) { return tail.Apply(expr->Eval(r, met), r, met); }, ex);
        return Write(sql, ex, before);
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
          ex.value = ids([&](const Row& r) { return holds(cmpTime(r.d, when)); });
        } else if (kind == 1) {
          const QDateTime hi = when.addSecs(Pick(100000));
          sql = "select a.id from t a where a.d between " + lit + " and '" +
                hi.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")).toStdString() + "' order by a.id";
          ex.value = ids([&](const Row& r) { return r.d >= when && r.d <= hi; });
        } else if (kind == 2) {
          sql = "select a.id from t a where a.d in (" + lit + ", '2000/01/01') order by a.id";
          ex.value = ids([&](const Row& r) { return r.d == when; });
        } else {
          QDateTime best;
          for (const Row& r : rows_)
            if (r.g == pick.g && (!best.isValid() || r.d > best)) best = r.d;
          sql = "select y.latest from (select g, max(d) as latest from t group by g) y where y.g = " +
                std::to_string(pick.g);
          const std::string expected = best.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toStdString();
          sqlOut = sql;
          db::Recordset rs = cn_.Execute(QString::fromStdString(sql));
          if (rs.Eof()) return "no row";
          const db::Value v = rs.Fields(0);
          if (v.kind() != db::Value::Kind::DateTime) return "not a date-time: " + v.ToString().toStdString();
          if (v.ToDateTime() != best) return "got " + v.ToString().toStdString() + ", expected " + expected;
          return {};
        }
        moneyFrom = -1;
        break;
      }
    }
    sqlOut = sql;
    return Query(sql, ex, moneyFrom);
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
  const int statements = FromEnvironment("TP_DIFF_STATEMENTS", 400);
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
