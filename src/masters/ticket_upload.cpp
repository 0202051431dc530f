// The ticket masters: six chain-wide tables replaced in four groups
// (products with their lines, patterns with their items, breakdown lines,
// categories), each group's delete and reload in one head-office transaction.

#include "masters/masters_senders.h"
#include "masters/detail/upload_frame.h"
#include "shell/sql_literal.h"

namespace masters {

namespace {

using F = Form;

// Several definitions are shared by more than one table's list: kCode, kLineNo, kPattern and
// kShown each appear in two or three lists below. Editing one therefore changes every table that
// lists it.
constexpr ColumnDef kCode{"チケットコード", nullptr, F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kName{"チケット名", nullptr, F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kIssue{"発行タイプ", nullptr, F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kPrice{"販売価格", nullptr, F::B, nullptr, false, Always, nullptr};
constexpr ColumnDef kExpiryType{"有効期限タイプ", nullptr, F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kExpiryDays{"有効期限日数", nullptr, F::B, nullptr, false, Always, nullptr};
constexpr ColumnDef kRangeFrom{"範囲開始", nullptr, F::A, "NULL", false, Always, nullptr};
constexpr ColumnDef kRangeTo{"範囲終了", nullptr, F::A, "NULL", false, Always, nullptr};
constexpr ColumnDef kOldFrom{"既存範囲開始", nullptr, F::A, "NULL", true, Always, nullptr};
constexpr ColumnDef kOldTo{"既存範囲終了", nullptr, F::A, "NULL", true, Always, nullptr};
constexpr ColumnDef kMonths{"単位月数", nullptr, F::B, "NULL", false, Always, nullptr};
constexpr ColumnDef kCategory{"大分類コード", nullptr, F::A, "NULL", false, Always, nullptr};
constexpr ColumnDef kOrder{"表示順", nullptr, F::B, "NULL", false, Always, nullptr};
constexpr ColumnDef kShown{"表示FLG", nullptr, F::A, nullptr, false, Always, nullptr};

constexpr ColumnDef kLineNo{"行No", nullptr, F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kPattern{"チケットパターンコード", nullptr, F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kLinePrice{"価格", nullptr, F::B, nullptr, false, Always, nullptr};
constexpr ColumnDef kLineOrder{"表示順No", nullptr, F::B, nullptr, false, Always, nullptr};
// kRefund is the only definition with both a second name and "0" as its fourth field.
constexpr ColumnDef kRefund{"返金金額", "返金価格", F::B, "0", false, Always, nullptr};

constexpr ColumnDef kPatternName{"パターン名", nullptr, F::A, nullptr, false, Always, nullptr};

// These three item definitions pair a bracketed first name with an unbracketed second name, and
// [No] is matched by the order by [No] of the items query.
constexpr ColumnDef kItemPattern{"[チケットパターンコード]", "チケットパターンコード", F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kItemNo{"[No]", "NO", F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kItemCode{"[技術商品コード]", "技術商品コード", F::A, nullptr, false, Always, nullptr};

constexpr ColumnDef kBreakdownName{"名称", nullptr, F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kBreakdownCount{"数量", nullptr, F::B, nullptr, false, Always, nullptr};
constexpr ColumnDef kBreakdownAmount{"金額", nullptr, F::B, "NULL", false, Always, nullptr};

// kCatCode differs from kCategory only in its fourth field, which is nullptr here and "NULL"
// there.
constexpr ColumnDef kCatCode{"大分類コード", nullptr, F::A, nullptr, false, Always, nullptr};
constexpr ColumnDef kCatName{"大分類名", nullptr, F::A, nullptr, false, Always, nullptr};

}  // namespace

bool TicketMstGet(shell::Common& c) {
  Frame f(c, QStringLiteral("TicketMstGet"));
  // Both probes use this same tail; the head probe adds Top 1.
  const QString sample = QStringLiteral(" FROM チケットマスタ Where チケットコード = '1'");
  const bool storeCategory = f.Probe(c.cnLocal, QStringLiteral("SELECT 大分類コード") + sample);
  const bool headCategory = f.Probe(c.cnHead, QStringLiteral("SELECT Top 1 大分類コード") + sample);
  // The category columns are written only when both the store and the head office have 大分類コード.
  const bool category = storeCategory && headCategory;
  const bool travik = c.CompanyTag == QLatin1String("TRAVIK");

  // The ten base columns come first, then 単位月数 for TRAVIK, 大分類コード for TRAVIK or category, 表示順 for
  // category, and 表示FLG last. TRAVIK without category gives 13 columns ending 単位月数, 大分類コード, 表示FLG.
  // Category without TRAVIK also gives 13, ending 大分類コード, 表示順, 表示FLG, and both together give 14.
  std::vector<const ColumnDef*> product = {&kCode,      &kName,     &kIssue,    &kPrice,  &kExpiryType,
                                           &kExpiryDays, &kRangeFrom, &kRangeTo, &kOldFrom, &kOldTo};
  if (travik) product.push_back(&kMonths);
  if (travik || category) product.push_back(&kCategory);
  if (category) product.push_back(&kOrder);
  product.push_back(&kShown);
  // 表示順No is added only with category; 返金金額 always closes the list.
  std::vector<const ColumnDef*> line = {&kCode, &kLineNo, &kPattern, &kLinePrice};
  if (category) line.push_back(&kLineOrder);
  line.push_back(&kRefund);
  const std::vector<const ColumnDef*> pattern = {&kPattern, &kPatternName, &kShown};
  const std::vector<const ColumnDef*> item = {&kItemPattern, &kItemNo, &kItemCode};
  const std::vector<const ColumnDef*> breakdown = {&kCode, &kLineNo, &kBreakdownName, &kBreakdownCount, &kBreakdownAmount};
  const std::vector<const ColumnDef*> cat = {&kCatCode, &kCatName};

  return f.Run([&] {
    // Products and their lines.
    f.Delete(QStringLiteral("DELETE FROM チケットマスタ"));
    f.Exec(c.cnHead, QStringLiteral("DELETE FROM チケットマスタ明細"));
    db::Recordset products =
        f.Query(c.cnLocal, QStringLiteral("SELECT * FROM チケットマスタ order by チケットコード"));
    for (; !products.Eof(); products.MoveNext(), c.ui->DoEvents()) {
      BuildInsert(f.Row(), QStringLiteral("チケットマスタ"), product, products);
      f.Write(c.cnHead);
      // Lines are read per product, ordered by 行No, so a local line whose チケットコード has no product
      // row is not reloaded.
      db::Recordset lines = f.Query(
          c.cnLocal, QStringLiteral("SELECT * FROM チケットマスタ明細 where チケットコード = ") +
                         shell::sql::Quote(products.Fields(QStringLiteral("チケットコード"))) +
                         QStringLiteral(" order by 行No"));
      for (; !lines.Eof(); lines.MoveNext(), c.ui->DoEvents()) {
        BuildInsert(f.Row(), QStringLiteral("チケットマスタ明細"), line, lines);
        f.Write(c.cnHead);
      }
    }
    // Committing after each group means a failure in a later group leaves this group's reload in
    // place.
    f.Commit();

    // Patterns and their items.
    f.Delete(QStringLiteral("DELETE FROM チケットパターンマスタ"));
    f.Exec(c.cnHead, QStringLiteral("DELETE FROM チケットパターンマスタ明細"));
    db::Recordset patterns = f.Query(
        c.cnLocal, QStringLiteral("SELECT * FROM チケットパターンマスタ order by チケットパターンコード"));
    for (; !patterns.Eof(); patterns.MoveNext(), c.ui->DoEvents()) {
      BuildInsert(f.Row(), QStringLiteral("チケットパターンマスタ"), pattern, patterns);
      f.Write(c.cnHead);
      // Items are fetched per pattern in the same way, so items without a matching pattern row are
      // not copied.
      db::Recordset items = f.Query(
          c.cnLocal, QStringLiteral("SELECT * FROM チケットパターンマスタ明細 where チケットパターンコード = ") +
                         shell::sql::Quote(patterns.Fields(QStringLiteral("チケットパターンコード"))) +
                         QStringLiteral(" order by [No]"));
      for (; !items.Eof(); items.MoveNext(), c.ui->DoEvents()) {
        BuildInsert(f.Row(), QStringLiteral("チケットパターンマスタ明細"), item, items);
        f.Write(c.cnHead);
      }
    }
    f.Commit();

    // Breakdown lines.
    f.Delete(QStringLiteral("DELETE FROM チケット内訳マスタ"));
    // Breakdown lines are not nested under products; every local row is reloaded, ordered by
    // product and line.
    db::Recordset parts =
        f.Query(c.cnLocal, QStringLiteral("SELECT * FROM チケット内訳マスタ order by チケットコード, 行No"));
    for (; !parts.Eof(); parts.MoveNext(), c.ui->DoEvents()) {
      BuildInsert(f.Row(), QStringLiteral("チケット内訳マスタ"), breakdown, parts);
      f.Write(c.cnHead);
    }
    f.Commit();

    // Categories (the statement closes with ")" alone).
    f.Delete(QStringLiteral("DELETE FROM チケット大分類マスタ"));
    // This last group ends without an f.Commit of its own inside the lambda.
    db::Recordset cats =
        f.Query(c.cnLocal, QStringLiteral("SELECT * FROM チケット大分類マスタ order by 大分類コード"));
    for (; !cats.Eof(); cats.MoveNext(), c.ui->DoEvents()) {
      BuildInsert(f.Row(), QStringLiteral("チケット大分類マスタ"), cat, cats, QStringLiteral(")"));
      f.Write(c.cnHead);
    }
  });
}

}  // namespace masters
