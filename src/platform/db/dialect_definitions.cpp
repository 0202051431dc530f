// The rewriter's table-definition pass: the column types of CREATE TABLE and
// ALTER TABLE declarations.

#include "platform/db/dialect_rewriter.h"

namespace db::dialect::rewriter {

bool Rewriter::WordIs(int i, const char* lower) const {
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
std::string Rewriter::TypeName(int i) const {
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
bool Rewriter::DdlPass() {
  if (Size() < 3) return false;
  if (WordIs(0, "create")) {
    int k = 1;
    if (WordIs(k, "temp") || WordIs(k, "temporary")) ++k;
    if (schema_ && (WordIs(k, "trigger") || WordIs(k, "view"))) RefuseUntypedMoney(k);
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
void Rewriter::ColumnDefinition(int from, int to) {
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


// The statements of a trigger's body and a view's query are stored as they
// are written and run later by the engine itself, outside the typed pass: its
// money arithmetic and its writes into money columns would not be exact nor
// rounded. Such a definition is refused when it names a money column of a
// table it names and computes (+, -, *, /, %, sum, avg) or writes.
void Rewriter::RefuseUntypedMoney(int from) {
  // The money columns of the tables and views it names (a view's column
  // whose kind is not known counts as money).
  QStringList moneyColumns;
  for (int i = from; i < Size(); ++i) {
    if (!IsName(i) || Op(i + 1, u'.')) continue;
    const QString table = NameOf(i);
    for (const QString& column : schema_->ColumnsOf(table)) {
      const ColumnType t = schema_->TypeOf(table, column);
      if (t == ColumnType::Money || t == ColumnType::Unknown) moneyColumns << column;
    }
  }
  if (moneyColumns.isEmpty()) return;
  // A trigger's body that inserts into a table's money columns, named or by
  // position (no column list: VALUES or a star), would write them
  // unrounded. (An UPDATE names the columns it sets: see below.)
  bool trigger = false;
  for (int i = from; i < Size() && !trigger; ++i) trigger = WordIs(i, "begin");
  for (int i = from; trigger && i < Size(); ++i) {
    if (Dead(i) || !(Kwd(i, kInsert) || WordIs(i, "replace"))) continue;
    int k = NextLive(i);
    if (Kwd(k, kOr)) k = NextLive(NextLive(k));
    if (Kwd(k, kInto)) k = NextLive(k);
    if (!IsName(k)) continue;
    while (Op(k + 1, u'.') && IsName(k + 2)) k += 2;
    const QString table = NameOf(k);
    const int list = NextLive(k);
    bool writesMoney = false;
    if (Op(list, u'(') && !Kwd(NextLive(list), kSelect)) {
      for (int m = list + 1; m < t_[list].match && !writesMoney; ++m)
        writesMoney = IsName(m) && schema_->TypeOf(table, NameOf(m)) == ColumnType::Money;
    } else {
      for (const QString& column : schema_->ColumnsOf(table))
        writesMoney = writesMoney || schema_->TypeOf(table, column) == ColumnType::Money;
    }
    if (writesMoney)
      throw DbError(kGeneralFailure,
                    QStringLiteral("Money arithmetic: a trigger that writes into money columns is not supported (the "
                                   "engine would write them without rounding); do the work in the statements "
                                   "themselves."));
  }
  bool namesMoney = false;
  bool computesOrWrites = false;
  bool body = false;  // after a trigger's BEGIN (its event is UPDATE or INSERT too)
  for (int i = from; i < Size(); ++i) {
    if (Dead(i)) continue;
    body = body || WordIs(i, "begin");
    if (Op(i, u'+') || Op(i, u'-') || Op(i, u'*') || Op(i, u'/') || Op(i, u'%') || Kwd(i, kSum) ||
        Kwd(i, kAvg) || (body && (Kwd(i, kUpdate) || Kwd(i, kInsert))))
      computesOrWrites = true;
    if (IsName(i)) {
      const QString name = NameOf(i);
      for (const QString& column : moneyColumns) namesMoney = namesMoney || SameName(name, column);
    }
  }
  if (namesMoney && computesOrWrites)
    throw DbError(kGeneralFailure,
                  QStringLiteral("Money arithmetic: a trigger or view that computes with or writes money columns is "
                                 "not supported (the engine would run it without exact money arithmetic and "
                                 "rounding); do the work in the statements themselves."));
}

}  // namespace db::dialect::rewriter
