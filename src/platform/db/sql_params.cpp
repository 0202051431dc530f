/*
 * Scans one SQL statement byte by byte, building a skeleton in which each text, integer or real
 * literal that can be bound becomes '?', and records those literals in order. Byte classes come
 * from tables built at compile time, and classified keywords track, per parenthesis level, whether
 * the scan is in a result column list or after ORDER BY or GROUP BY, where literals are kept.
 * Anything the scan cannot handle (a second statement, its own parameters, a blob, a hex number,
 * an unterminated quote, too deep nesting, another first word) returns false. Text literals
 * without a doubled quote point into out.source, so they are valid only while out keeps it.
 */
#include "platform/db/sql_params.h"

#include <charconv>
#include <cstring>

namespace db {

namespace {

// Bytes of names and keywords (every byte of a UTF-8 sequence is one).
struct WordBytes {
  // Bytes from 0x80 up count as word bytes, so a UTF-8 name is read as one word.
  bool is[256] = {};
  constexpr WordBytes() {
    for (int c = 'a'; c <= 'z'; ++c) is[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) is[c] = true;
    for (int c = '0'; c <= '9'; ++c) is[c] = true;
    is['_'] = is['$'] = true;
    for (int c = 0x80; c < 256; ++c) is[c] = true;
  }
};
constexpr WordBytes kWordBytes;

bool IsWordByte(unsigned char c) { return kWordBytes.is[c]; }

// What a byte can begin.
enum ByteKind : std::uint8_t {
  kOtherByte, kSpace, kDash, kSlash, kSemicolon, kQuote, kNameQuote, kDigit, kDot, kParameter, kWordByte,
  kOpen, kClose,
};

// Later assignments override earlier ones: digits are no longer word starts, and '$' begins a
// parameter although it still continues a word.
struct ByteKinds {
  ByteKind of[256] = {};
  constexpr ByteKinds() {
    const WordBytes words;
    for (int c = 0; c < 256; ++c) of[c] = words.is[c] ? kWordByte : kOtherByte;
    for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
    for (char c : {' ', '\t', '\n', '\r', '\f', '\v'}) of[static_cast<unsigned char>(c)] = kSpace;
    for (char c : {'?', ':', '@', '$', '#'}) of[static_cast<unsigned char>(c)] = kParameter;
    for (char c : {'"', '`', '['}) of[static_cast<unsigned char>(c)] = kNameQuote;
    of['-'] = kDash;
    of['/'] = kSlash;
    of[';'] = kSemicolon;
    of['\''] = kQuote;
    of['.'] = kDot;
    of['('] = kOpen;
    of[')'] = kClose;
  }
};
constexpr ByteKinds kByteKinds;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The words that decide where literals stay.
enum class Word {
  kOther, kSelect, kInsert, kUpdate, kDelete, kReplace, kWith, kFrom, kWhere, kLimit, kHaving, kUnion,
  kExcept, kIntersect, kWindow, kValues, kSet, kOn, kBy, kOrder, kGroup,
};

struct WordEntry {
  const char* upper;
  std::size_t length;
  Word word;
};

// Kept in order of length; Classify stops at the first longer entry.
constexpr WordEntry kWords[] = {
    {"ON", 2, Word::kOn},           {"BY", 2, Word::kBy},           {"SET", 3, Word::kSet},
    {"FROM", 4, Word::kFrom},       {"WITH", 4, Word::kWith},       {"WHERE", 5, Word::kWhere},
    {"LIMIT", 5, Word::kLimit},     {"UNION", 5, Word::kUnion},     {"ORDER", 5, Word::kOrder},
    {"GROUP", 5, Word::kGroup},     {"SELECT", 6, Word::kSelect},   {"INSERT", 6, Word::kInsert},
    {"UPDATE", 6, Word::kUpdate},   {"DELETE", 6, Word::kDelete},   {"HAVING", 6, Word::kHaving},
    {"EXCEPT", 6, Word::kExcept},   {"WINDOW", 6, Word::kWindow},   {"VALUES", 6, Word::kValues},
    {"REPLACE", 7, Word::kReplace}, {"INTERSECT", 9, Word::kIntersect},
};

// Words shorter than 2 or longer than 9 bytes, the shortest and longest entries, cannot match,
// which also keeps the 9-byte buffer enough. For example "from" is upper-cased to "FROM" and
// matched among the 4-byte entries.
Word Classify(const char* p, std::size_t n) {
  if (n < 2 || n > 9) return Word::kOther;
  char upper[9];
  for (std::size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (static_cast<unsigned char>(c) >= 0x80) return Word::kOther;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper[i] = c;
  }
  for (const WordEntry& e : kWords) {
    if (e.length > n) break;  // the list is in the order of length
    if (e.length != n) continue;
    std::size_t k = 0;
    while (k < n && e.upper[k] == upper[k]) ++k;
    if (k == n) return e.word;
  }
  return Word::kOther;
}

// Where literals must stay as written, per parenthesis level.
struct Level {
  bool selectList = false;  // between SELECT and its FROM
  bool orderOrGroup = false;  // after ORDER BY / GROUP BY
};

// Deeper statements are run as they are.
constexpr int kMaxLevels = 64;

}  // namespace

bool ParameterizeSql(const QByteArray& sql, ParameterizedSql& out) {
  // The statement's bytes are shared, not copied, and s points into them, so raw text literals
  // stay valid as long as out.source does.
  out.source = sql;
  out.literals.clear();
  const char* s = out.source.constData();
  const std::size_t n = static_cast<std::size_t>(out.source.size());
  // The skeleton is never longer than the statement: each literal taken out
  // becomes one '?'. Its buffer is kept from statement to statement.
  out.skeleton.resize(static_cast<qsizetype>(n));
  char* const skeleton = out.skeleton.data();
  std::size_t written = 0;
  // Literals are kept in place where they must stay as written.
  Level levels[kMaxLevels];
  // levels[0] is the top level; levels[depth - 1] is the current one.
  int depth = 1;
  bool sawKeyword = false;
  // True only for the token right after ORDER or GROUP, so only "ORDER BY" and "GROUP BY" start
  // the kept region.
  bool lastWordOrderOrGroup = false;
  bool ended = false;  // after the closing ';'
  // All enclosing levels count: in "SELECT f(1) FROM t" the '(' opens level 1, but level 0 is
  // still in its select list, so the 1 stays.
  auto keep = [&] {
    for (int l = 0; l < depth; ++l) {
      if (levels[l].selectList || levels[l].orderOrGroup) return true;
    }
    return false;
  };

  // The text is copied in runs; only a literal taken out breaks a run.
  std::size_t runStart = 0;
  // For "a = 5" with runStart 0, the first 4 bytes are copied, '?' is written, and the next run
  // starts after the 5.
  auto takeOut = [&](std::size_t from, std::size_t to) {
    std::memcpy(skeleton + written, s + runStart, from - runStart);
    written += from - runStart;
    skeleton[written++] = '?';
    runStart = to;
  };

  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const ByteKind kind = kByteKinds.of[c];
    // Blanks and comments are copied.
    if (kind == kSpace) {
      ++i;
      continue;
    }
    if (kind == kDash && i + 1 < n && s[i + 1] == '-') {
      std::size_t e = i;
      while (e < n && s[e] != '\n') ++e;
      i = e;
      continue;
    }
    if (kind == kSlash && i + 1 < n && s[i + 1] == '*') {
      const char* end = static_cast<const char*>(std::strstr(s + i + 2, "*/"));
      // A comment without its end runs to the end of the statement; strstr relies on the NUL that
      // QByteArray keeps after its data.
      i = end ? static_cast<std::size_t>(end - s) + 2 : n;
      continue;
    }
    // Once the ';' has been seen, anything but blanks and comments is a second statement.
    if (ended) return false;  // a second statement
    switch (kind) {
      case kSemicolon:
        ended = true;
        ++i;
        continue;
      case kQuote: {
        std::size_t e = i + 1;
        bool doubled = false;
        for (;;) {
          const void* q = e < n ? std::memchr(s + e, '\'', n - e) : nullptr;
          if (!q) return false;  // unterminated: let SQLite report it
          e = static_cast<std::size_t>(static_cast<const char*>(q) - s);
          // A doubled quote is part of the text, not its end: 'it''s' ends at its last quote, with
          // doubled set.
          if (e + 1 < n && s[e + 1] == '\'') {
            doubled = true;
            e += 2;
            continue;
          }
          ++e;
          break;
        }
        if (!keep()) {
          // The length leaves out both quotes: 'ab' starting at i ends at e = i + 4, so the length
          // is 2.
          const qsizetype length = static_cast<qsizetype>(e - i - 2);
          // Only doubled quotes need a copy to undo them; otherwise the bytes are referred to in
          // place.
          QByteArray value = doubled ? QByteArray(s + i + 1, length).replace("''", "'")
                                     : QByteArray::fromRawData(s + i + 1, length);
          takeOut(i, e);
          out.literals.push_back({SqlLiteral::Kind::Text, std::move(value)});
        }
        i = e;
        lastWordOrderOrGroup = false;
        continue;
      }
      case kNameQuote: {
        const char close = c == '[' ? ']' : static_cast<char>(c);
        std::size_t e = i + 1;
        for (;;) {
          if (e >= n) return false;
          if (s[e] == close) {
            // Double quotes and backquotes escape their closing character by doubling it; brackets
            // have no escape. Quoted names are never taken out, and their content is never
            // classified as a keyword.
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
      case kDot:
        // A dot not followed by a digit is a plain byte, and falls to the end of the loop.
        if (i + 1 >= n || !IsDigit(static_cast<unsigned char>(s[i + 1]))) break;
        [[fallthrough]];
      case kDigit: {
        if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) return false;
        std::size_t e = i;
        bool real = false;
        while (e < n && IsDigit(static_cast<unsigned char>(s[e]))) ++e;
        if (e < n && s[e] == '.') {
          real = true;
          ++e;
          while (e < n && IsDigit(static_cast<unsigned char>(s[e]))) ++e;
        }
        // An exponent counts only when digits follow; in "1e" the scan stops at 'e', and the check
        // below then refuses the statement.
        if (e < n && (s[e] == 'e' || s[e] == 'E')) {
          std::size_t x = e + 1;
          if (x < n && (s[x] == '+' || s[x] == '-')) ++x;
          if (x < n && IsDigit(static_cast<unsigned char>(s[x]))) {
            real = true;
            e = x;
            while (e < n && IsDigit(static_cast<unsigned char>(s[e]))) ++e;
          }
        }
        // For example "12x" or "1e": a number running into a word.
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
      case kParameter:
        return false;  // parameters of its own
      case kWordByte: {
        std::size_t e = i + 1;
        while (e < n && IsWordByte(static_cast<unsigned char>(s[e]))) ++e;
        const std::size_t len = e - i;
        // A lone x or X right before a quote starts a blob literal.
        if ((c == 'x' || c == 'X') && len == 1 && e < n && s[e] == '\'') return false;  // a blob
        const Word word = Classify(s + i, len);
        // Only the first word of the statement is checked against the allowed kinds.
        if (!sawKeyword) {
          sawKeyword = true;
          if (word != Word::kSelect && word != Word::kInsert && word != Word::kUpdate && word != Word::kDelete &&
              word != Word::kReplace && word != Word::kWith) {
            return false;
          }
        }
        Level& level = levels[depth - 1];
        switch (word) {
          // SELECT opens a result column list at this level, also after UNION and the like, and
          // ends any ORDER BY or GROUP BY there.
          case Word::kSelect:
            level.selectList = true;
            level.orderOrGroup = false;
            break;
          case Word::kFrom: case Word::kWhere: case Word::kLimit: case Word::kHaving: case Word::kUnion:
          case Word::kExcept: case Word::kIntersect: case Word::kWindow: case Word::kValues: case Word::kSet:
          case Word::kOn:
            level.selectList = false;
            level.orderOrGroup = false;
            break;
          case Word::kBy:
            // In "SELECT a FROM t ORDER BY 1", BY follows ORDER, so the 1 stays as a column
            // position.
            if (lastWordOrderOrGroup) {
              level.selectList = false;
              level.orderOrGroup = true;
            }
            break;
          default:
            break;
        }
        // Set after the switch so that only the next word sees it.
        lastWordOrderOrGroup = word == Word::kOrder || word == Word::kGroup;
        i = e;
        continue;
      }
      case kOpen:
        // Every slot of levels is in use at this depth.
        if (depth == kMaxLevels) return false;
        // A new level starts with neither flag; keep() still sees the levels around it.
        levels[depth++] = Level();
        break;
      case kClose:
        // An unmatched ')' leaves the top level in place instead of moving below it.
        if (depth > 1) --depth;
        break;
      default:
        break;
    }
    // Any other byte, such as an operator or a comma, ends the ORDER/GROUP lead-in.
    lastWordOrderOrGroup = false;
    ++i;
  }
  // The last run, from the last literal taken out to the end, is copied here.
  std::memcpy(skeleton + written, s + runStart, n - runStart);
  written += n - runStart;
  out.skeleton.resize(static_cast<qsizetype>(written));
  // A statement with no word at all, such as only literals or comments, is not parameterized.
  return sawKeyword;
}

}  // namespace db
