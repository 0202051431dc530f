/*
 * Copies one day's daily totals from the store database to the head office's 日次集計テーブル, then stamps
 * the head office's approval creation time and runs the day count check. Run first probes which
 * optional column groups exist on both sides. It then reads the store's rows of the day and builds
 * either an insert in kUpload order or an update in updatePlace order. Each value is rendered by
 * Value from its UploadForm and is kept only when Sent allows its group. trail_ holds the
 * statement in flight so a failure can be logged with it. Run must set day_, approval_, refund_
 * and handSend_ before any statement is built.
 */
#include "sales/sales_senders.h"

#include "platform/db/recordset.h"
#include "platform/profile/profile.h"
#include "sales/detail/restore_support.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sales {

namespace {

using F = UploadForm;
using G = UploadGroup;

// head-office column, store column, form, group, place in the update, assignment.
constexpr UploadColumn kUpload[] = {
    {"店舗コード", nullptr, F::StoreCode, G::Fixed, 1, " 店舗コード="},
    {"日付", nullptr, F::Day, G::Fixed, 2, " 日付="},
    {"技術税抜", "技術税抜", F::Number, G::Fixed, 3, " 技術税抜 = "},
    {"商品税抜", "商品税抜", F::Number, G::Fixed, 4, " 商品税抜 = "},
    {"更新時間", nullptr, F::Now, G::Fixed, 5, " 更新時間="},
    {"集計FLG", "集計FLG", F::Flag, G::Fixed, 6, " 集計FLG="},
    {"技術者数", "スタッフ数_1", F::Text, G::Fixed, 7, " 技術者数="},
    {"アシスタント数", "スタッフ数", F::Text, G::Fixed, 8, " アシスタント数="},
    {"残金差額", "残金差額", F::MoneyCast, G::Fixed, 9, " 残金差額="},
    {"銀行入金額", "銀行入金額", F::Money, G::Fixed, 10, " 銀行入金額="},
    {"cnt_1", "cnt_1", F::CountText, G::Store, 11, " cnt_1="},
    {"cnt_2", "cnt_2", F::CountText, G::Store, 12, " cnt_2="},
    {"cnt_3", "cnt_3", F::CountText, G::Store, 13, " cnt_3="},
    {"cnt_4", "cnt_4", F::CountText, G::Store, 14, " cnt_4="},
    {"cnt_5", "cnt_5", F::CountText, G::Store, 15, " cnt_5="},
    {"cnt_6", "cnt_6", F::CountText, G::Store, 16, " cnt_6="},
    {"cnt_7", "cnt_7", F::CountText, G::Store, 17, " cnt_7="},
    {"cnt_8", "cnt_8", F::CountText, G::Store, 18, " cnt_8="},
    {"cnt_9", "cnt_9", F::CountText, G::Store, 19, " cnt_9="},
    {"cnt_10", "cnt_10", F::CountText, G::Store, 20, " cnt_10="},
    {"str_1", "str_1", F::Text, G::Store, 21, " str_1="},
    {"str_2", "str_2", F::Text, G::Store, 22, " str_2="},
    {"str_3", "str_3", F::Text, G::Store, 23, " str_3="},
    {"str_4", "str_4", F::Text, G::Store, 24, " str_4="},
    {"str_5", "str_5", F::Text, G::Store, 25, " str_5="},
    {"str_6", "str_6", F::Text, G::Store, 26, " str_6="},
    {"str_7", "str_7", F::Text, G::Store, 27, " str_7="},
    {"str_8", "str_8", F::Text, G::Store, 28, " str_8="},
    {"str_9", "str_9", F::Text, G::Store, 29, " str_9="},
    {"str_10", "str_10", F::Text, G::Store, 30, " str_10="},
    {"実ドロア残金", "実ドロア残金", F::Money, G::Store, 31, " 実ドロア残金="},
    {"元金", "元金", F::Money, G::Fixed, 32, " 元金="},
    {"払出金額", "払出金額", F::Money, G::Fixed, 33, " 払出金額="},
    {"売上目標", "売上目標", F::Money, G::Fixed, 40, " 売上目標="},
    {"承認者", "承認者", F::Staff, G::Approval, 34, " 承認者 = "},
    {"承認日時", "承認日時", F::TextNull, G::Approval, 35, " 承認日時 = "},
    {"他店チェック返金", "他店チェック返金", F::Money, G::Refund, 36, " 他店チェック返金="},
    {"調整金", "調整金", F::Money, G::Refund, 37, " 調整金="},
    {"残金登録", "残金登録", F::TextNull, G::Refund, 38, " 残金登録="},
    {"手動送信時間", nullptr, F::HandSend, G::Fixed, 39, "手動送信時間 = "},
};

// The 集計FLG an update writes, from the store's and the head office's flags.
QString FlagForUpdate(const db::Value& store, const db::Value& head) {
  // Traced cases: a Null store flag writes NULL, and store '1' over head '2' writes '9'. With head
  // '9', a store '2' writes '2' and any other store value writes '9'. Every other pair writes the
  // store flag quoted, so store '2' over head '1' gives '2'. A Null head flag compares as an empty
  // string and falls to the last case.
  if (store.IsNull()) return QStringLiteral("NULL");
  const QString s = store.ToString();
  const QString h = head.IsNull() ? QString() : head.ToString();
  if (s == QLatin1String("1") && h == QLatin1String("2")) return QStringLiteral("'9'");
  if (h == QLatin1String("9")) return s == QLatin1String("2") ? QStringLiteral("'2'") : QStringLiteral("'9'");
  return shell::sql::Quote(s);
}

// Each object does one upload, and NichijiCollect builds a fresh one per call, so the probed flags
// and day_ never carry over from one day to the next.
class DailyTotalsUpload {
 public:
  // staff_ wraps StaffCodeCnv with the shared Common so the Staff form can map the store's
  // approver code when its value is rendered; trail_ tags its log lines with the step name.
  explicit DailyTotalsUpload(shell::Common& c)
      : c_(c),
        store_(c.StoreDb()),
        staff_([&c](const QString& code) { return shell::StaffCodeCnv(c, code); }),
        trail_(c, QStringLiteral("(NichijiCollect):")) {}

  int Run(const QDate& date) {
    const QString dk = date.toString(QStringLiteral("yyyyMMdd"));
    day_ = shell::sql::QuoteDate(date);
    const QString headTop = QStringLiteral("SELECT top 1 %1 FROM 日次集計テーブル");
    const QString storeAll = QStringLiteral("SELECT %1 FROM 日次集計テーブル");
    // The head-office probes read only the first row, while the store probes run over the whole
    // table. A group is sent only when both sides have its column, so a side without the column
    // drops those columns from the statement.
    const bool stampHead = c_.cnHead.Probe(headTop.arg(QStringLiteral("承認作成日時")));
    const bool approvalHead = c_.cnHead.Probe(headTop.arg(QStringLiteral("承認日時")));
    const bool approvalStore = store_.Probe(storeAll.arg(QStringLiteral("承認日時")));
    const bool refundHead = c_.cnHead.Probe(headTop.arg(QStringLiteral("他店チェック返金")));
    const bool refundStore = store_.Probe(storeAll.arg(QStringLiteral("他店チェック返金")));
    approval_ = approvalHead && approvalStore;
    refund_ = refundHead && refundStore;
    try {
      // HandSend under Wake defaults to 0. A hand send counts only for the processing day, so
      // sending another day writes NULL to 手動送信時間 in an insert and leaves it out of an update.
      const int handSend = profile::GetInt(c_.ErrIniFile, QStringLiteral("Wake"), QStringLiteral("HandSend"), 0);
      handSend_ = handSend == 1 && date == c_.ProcDate;
      const QString headKey = QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c_.StoreCode) +
                              QStringLiteral(" AND 日付=") + day_;
      // The store read matches the yyyyMMdd text of the day, while the head-office key uses the
      // quoted yyyy/mm/dd form held in day_.
      trail_.read = QStringLiteral(" SELECT  * FROM 日次集計テーブル WHERE 日付 = ") + shell::sql::Quote(dk) +
                    QStringLiteral(" ;");
      const db::Recordset rs = store_.Execute(trail_.read);
      // When the store has no row for the day, the upload is skipped, but the approval stamp and
      // the count check still run and Run returns 0.
      if (!rs.Eof()) {
        trail_.read =
            QStringLiteral(" SELECT 店舗コード, 集計FLG FROM 日次集計テーブル") + headKey + QStringLiteral(" ;");
        const db::Recordset head = c_.cnHead.Execute(trail_.read);
        trail_.write.clear();
        // Only the first store row's fields are used. With no head-office row for the store and
        // day the code inserts; otherwise the update's SET list is closed with the same
        // store-and-day key.
        if (head.Eof()) {
          AppendInsert(rs);
        } else {
          AppendUpdate(rs, head.Fields(QStringLiteral("集計FLG")));
          trail_.write += headKey + QStringLiteral(" ;");
        }
        c_.cnHead.Execute(trail_.write);
      }
      // The stamp sets 承認作成日時 to the server time only when the head-office row still has it Null
      // and some store row of the day has 承認日時 set. A later run finds it filled and writes
      // nothing.
      if (stampHead && approvalStore) {
        trail_.read = QStringLiteral("SELECT  承認日時 FROM 日次集計テーブル WHERE 日付 = ") + shell::sql::Quote(dk) +
                      QStringLiteral(" AND 承認日時 Is Not Null");
        if (!store_.Execute(trail_.read).Eof()) {
          trail_.read = QStringLiteral("Select 承認作成日時 FROM 日次集計テーブル") + headKey +
                        QStringLiteral(" AND 承認作成日時 is Null");
          if (!c_.cnHead.Execute(trail_.read).Eof()) {
            trail_.write = QStringLiteral("Update 日次集計テーブル Set 承認作成日時 = getdate() WHERE 店舗コード=") +
                           shell::sql::Quote(c_.StoreCode) + QStringLiteral(" AND 日付 = ") + day_;
            c_.cnHead.Execute(trail_.write);
          }
        }
      }
    } catch (...) {
      // Any exception, whether from a read, the ini read or a write, returns trail_.Fail()'s
      // result and skips the count check.
      return trail_.Fail();
    }
    // The count check's result is not used, so Run returns 0 whether the day passed, was marked
    // for resending, or the check failed.
    DataSendCheck(c_, date);
    return 0;
  }

 private:
  // Fixed columns are always sent. The Store group (cnt_, str_ and 実ドロア残金) is dropped for the one
  // CompanyTag tested. The final return is reached only for a group value outside the enum.
  bool Sent(const UploadColumn& col) const {
    switch (col.group) {
      case G::Fixed: return true;
      case G::Store: return c_.CompanyTag != QLatin1String("QUILLOR");
      case G::Approval: return approval_;
      case G::Refund: return refund_;
    }
    return false;
  }

  QString Value(const UploadColumn& col, const db::Recordset& rs) {
    using shell::forms::Form;
    using shell::forms::Render;
    // Only forms that read a field call this. The entries whose source is nullptr (StoreCode, Day,
    // Now, HandSend) are exactly the ones that never read a field.
    const auto field = [&] { return rs.Fields(QString::fromUtf8(col.source)); };
    switch (col.form) {
      case F::StoreCode: return shell::sql::Quote(c_.StoreCode);
      case F::Day: return day_;
      case F::Now: return QStringLiteral("getdate()");
      case F::Number: return Render(Form::B0, field());
      case F::Flag:
      case F::TextNull: return Render(Form::T, field());
      case F::Text: return Render(Form::A, field());
      case F::CountText: {
        const db::Value& v = field();
        // A Null count becomes the text '0' rather than the empty text form A would give.
        return v.IsNull() ? QStringLiteral("'0'") : Render(Form::A, v);
      }
      case F::Money: return Render(Form::MV, field());
      case F::MoneyCast: return Render(Form::M0, field());
      case F::Staff: return Render(Form::K, field(), staff_);
      case F::HandSend:
        // The hand-send time comes from the local clock through c_.Now(), unlike 更新時間, which takes
        // the server's getdate().
        return handSend_ ? shell::sql::Quote(shell::sql::DateTimeText(c_.Now())) : QStringLiteral("NULL");
    }
    return {};
  }

  // Insert columns follow kUpload order and always include 手動送信時間, rendered NULL when the day is
  // not sent by hand. names and cols grow together, so index i in the value callback is the column
  // named by names[i]. The call is qualified with sales:: because the unqualified name would
  // resolve to this member function.
  void AppendInsert(const db::Recordset& rs) {
    std::vector<const UploadColumn*> cols;
    QStringList names;
    for (const UploadColumn& col : kUpload)
      if (Sent(col)) {
        cols.push_back(&col);
        names << QString::fromUtf8(col.head);
      }
    sales::AppendInsert(
        trail_.write, QStringLiteral("insert into 日次集計テーブル ("), names, QStringLiteral(" ) VALUES ("),
        [&](qsizetype i) { return Value(*cols[static_cast<std::size_t>(i)], rs); }, QStringLiteral(" );"));
  }

  // The assignments in the order of the update, the last without a comma;
  // 手動送信時間 keeps its value unless the day is sent by hand.
  void AppendUpdate(const db::Recordset& rs, const db::Value& headFlag) {
    // Sorting by updatePlace lets an entry sit elsewhere in the SET list. 売上目標 is 34th in kUpload
    // but has place 40, so it follows 手動送信時間 (39), or comes last when that column is left out.
    std::vector<const UploadColumn*> cols;
    for (const UploadColumn& col : kUpload)
      if (Sent(col) && (col.form != F::HandSend || handSend_)) cols.push_back(&col);
    std::sort(cols.begin(), cols.end(),
              [](const UploadColumn* a, const UploadColumn* b) { return a->updatePlace < b->updatePlace; });
    trail_.write = QStringLiteral("update 日次集計テーブル SET");
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const UploadColumn& col = *cols[i];
      trail_.write += QString::fromUtf8(col.assign);
      trail_.write +=
          col.form == F::Flag ? FlagForUpdate(rs.Fields(QString::fromUtf8(col.source)), headFlag) : Value(col, rs);
      if (i + 1 < cols.size()) trail_.write += QLatin1Char(',');
    }
  }

  shell::Common& c_;
  db::Connection& store_;
  shell::forms::StaffConverter staff_;
  QString day_;  // 'yyyy/mm/dd'
  // Set by Run from the probes before any statement is built, and read by Sent.
  bool approval_ = false;
  bool refund_ = false;
  bool handSend_ = false;
  shell::StatementTrail trail_;  // read: the current read; write: the current insert or update
};

}  // namespace

// Exposes the same table the upload uses, so callers see the exact insert order and update places.
std::span<const UploadColumn> DailyUploadColumns() { return kUpload; }

int NichijiCollect(shell::Common& c, const QDate& date) { return DailyTotalsUpload(c).Run(date); }

}  // namespace sales
