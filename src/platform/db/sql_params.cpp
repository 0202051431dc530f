#include "platform/db/sql_params.h"

#include <charconv>
#include <cstring>

namespace db {

namespace {

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool WordIs(const char* p, std::size_t n, const char* upper) {
  if (std::strlen(upper) != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// Where literals must stay as written, per parenthesis level.
struct Level {
  bool selectList = false;  // between SELECT and its FROM
  bool orderOrGroup = false;  // after ORDER BY / GROUP BY
};

}  // namespace

bool ParameterizeSql(const QByteArray& sql, ParameterizedSql& out) {
  out.skeleton.clear();
  out.literals.clear();
  const char* s = sql.constData();
  const std::size_t n = static_cast<std::size_t>(sql.size());
  out.skeleton.reserve(sql.size());
  // Literals are kept in place where they must stay as written.
  std::vector<Level> levels(1);
  bool sawKeyword = false;
  bool lastWordOrderOrGroup = false;
  bool ended = false;  // after the closing ';'
  auto keep = [&] {
    for (const Level& l : levels) {
      if (l.selectList || l.orderOrGroup) return true;
    }
    return false;
  };

  // The text is copied in runs; only a literal taken out breaks a run.
  std::size_t runStart = 0;
  auto takeOut = [&](std::size_t from, std::size_t to) {
    out.skeleton.append(s + runStart, static_cast<qsizetype>(from - runStart));
    out.skeleton += '?';
    runStart = to;
  };

  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Blanks and comments are copied.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      std::size_t e = i;
      while (e < n && s[e] != '\n') ++e;
      i = e;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const char* end = static_cast<const char*>(std::strstr(s + i + 2, "*/"));
      i = end ? static_cast<std::size_t>(end - s) + 2 : n;
      continue;
    }
    if (ended) return false;  // a second statement
    if (c == ';') {
      ended = true;
      ++i;
      continue;
    }
    if (c == '\'') {
      std::size_t e = i + 1;
      bool doubled = false;
      for (;;) {
        if (e >= n) return false;  // unterminated: let SQLite report it
        if (s[e] == '\'') {
          if (e + 1 < n && s[e + 1] == '\'') {
            doubled = true;
            e += 2;
            continue;
          }
          ++e;
          break;
        }
        ++e;
      }
      if (!keep()) {
        QByteArray value(s + i + 1, static_cast<qsizetype>(e - i - 2));
        if (doubled) value.replace("''", "'");
        takeOut(i, e);
        out.literals.push_back({SqlLiteral::Kind::Text, std::move(value)});
      }
      i = e;
      lastWordOrderOrGroup = false;
      continue;
    }
    if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : static_cast<char>(c);
      std::size_t e = i + 1;
      for (;;) {
        if (e >= n) return false;
        if (s[e] == close) {
          if (close != ']' && e + 1 < n && s[e + 1] == close) {
            e += 2;
            continue;
          }
          ++e;
          break;
        }
        ++e;
      }
      i = e;
      lastWordOrderOrGroup = false;
      continue;
    }
    if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(static_cast<unsigned char>(s[i + 1])))) {
      if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) return false;
      std::size_t e = i;
      bool real = false;
      while (e < n && IsDigit(static_cast<unsigned char>(s[e]))) ++e;
      if (e < n && s[e] == '.') {
        real = true;
        ++e;
        while (e < n && IsDigit(static_cast<unsigned char>(s[e]))) ++e;
      }
      if (e < n && (s[e] == 'e' || s[e] == 'E')) {
        std::size_t x = e + 1;
        if (x < n && (s[x] == '+' || s[x] == '-')) ++x;
        if (x < n && IsDigit(static_cast<unsigned char>(s[x]))) {
          real = true;
          e = x;
          while (e < n && IsDigit(static_cast<unsigned char>(s[e]))) ++e;
        }
      }
      if (e < n && IsWordByte(static_cast<unsigned char>(s[e]))) return false;  // not a plain number
      if (!keep()) {
        SqlLiteral lit{real ? SqlLiteral::Kind::Real : SqlLiteral::Kind::Integer, {}};
        if (real) {
          const auto r = std::from_chars(s + i, s + e, lit.real);
          if (r.ec != std::errc() || r.ptr != s + e) return false;
        } else {
          const auto r = std::from_chars(s + i, s + e, lit.integer);
          if (r.ec != std::errc() || r.ptr != s + e) return false;  // beyond 64 bits: SQLite makes it real
        }
        takeOut(i, e);
        out.literals.push_back(std::move(lit));
      }
      i = e;
      lastWordOrderOrGroup = false;
      continue;
    }
    if (c == '?' || c == ':' || c == '@' || c == '$' || c == '#') return false;  // parameters of its own
    if (IsWordByte(c)) {
      std::size_t e = i;
      while (e < n && IsWordByte(static_cast<unsigned char>(s[e]))) ++e;
      const char* w = s + i;
      const std::size_t len = e - i;
      if ((c == 'x' || c == 'X') && len == 1 && e < n && s[e] == '\'') return false;  // a blob
      if (!sawKeyword) {
        sawKeyword = true;
        if (!WordIs(w, len, "SELECT") && !WordIs(w, len, "INSERT") && !WordIs(w, len, "UPDATE") &&
            !WordIs(w, len, "DELETE") && !WordIs(w, len, "REPLACE") && !WordIs(w, len, "WITH")) {
          return false;
        }
      }
      Level& level = levels.back();
      if (WordIs(w, len, "SELECT")) {
        level.selectList = true;
        level.orderOrGroup = false;
      } else if (WordIs(w, len, "FROM") || WordIs(w, len, "WHERE") || WordIs(w, len, "LIMIT") ||
                 WordIs(w, len, "HAVING") || WordIs(w, len, "UNION") || WordIs(w, len, "EXCEPT") ||
                 WordIs(w, len, "INTERSECT") || WordIs(w, len, "WINDOW") || WordIs(w, len, "VALUES") ||
                 WordIs(w, len, "SET") || WordIs(w, len, "ON")) {
        level.selectList = false;
        level.orderOrGroup = false;
      } else if (WordIs(w, len, "BY") && lastWordOrderOrGroup) {
        level.selectList = false;
        level.orderOrGroup = true;
      }
      lastWordOrderOrGroup = WordIs(w, len, "ORDER") || WordIs(w, len, "GROUP");
      i = e;
      continue;
    }
    if (c == '(') levels.emplace_back();
    if (c == ')' && levels.size() > 1) levels.pop_back();
    lastWordOrderOrGroup = false;
    ++i;
  }
  out.skeleton.append(s + runStart, static_cast<qsizetype>(n - runStart));
  return sawKeyword;
}

}  // namespace db
