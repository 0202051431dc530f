/*
 * Pulls customer-master changes from the head office into the store, using one CustomerPull class
 * in two modes. List (MemMstGet) walks the store database's customers and updates each one whose
 * head-office row changed after the store's WEB送信日 mark. It then clears that mark for customers
 * whose latest sale here is newer than the head office's last visit. Queue (MemMstGet_Salion)
 * reads the head office's pending change rows for this store, updates the local file and its
 * reservation names, and stamps each queue row. Both build one update per customer from
 * UpdateRows: each row's Cond decides whether it is written, and its Pf decides how the value is
 * rendered.
 */
#include "customers/customers_senders.h"

#include "customers/detail/customer_columns.h"
#include "customers/detail/sync_support.h"
#include "shell/ango.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/timeout_retry.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <QDateTime>
#include <cstdint>
#include <exception>
#include <vector>

namespace customers {

namespace {

using shell::sql::Quote;

// How a head-office value becomes the store's (Null and, but for Flag, the
// empty text give NULL).
enum class Pf : std::uint8_t {
  Code,               // the customer's code, quoted
  Plain,              // quoted
  Cleaned,            // SqlStrCnv, quoted
  Deciphered,         // deciphered with the row's key (empty: NULL), quoted
  DecipheredCleaned,  // deciphered (empty: NULL), SqlStrCnv, quoted
  Mail,               // as Deciphered, NULL also when only blanks
  Flag,               // NULL only when Null
  Date,               // quoted; #date# in the store file pull
  MemberExpiry,       // the later of the two expiries (BELIS)
  WebSent,            // the head office's 更新日: the pull mark
};

// When a row is written.
enum class Cond : std::uint8_t {
  Always,
  QueueOnly,       // the queue pull
  ListOnly,        // the walk over the store's customers
  FrozenName,      // 顧客名: the walk keeps it on the frozen days
  NotMobileStore,  // left out for the store 0221131064
  Belis,
  MemberClass,
  Cti,
  Category,
  Wexum,
  WexumLeave,
  WexumJoin,
  SalionName,
  Felica,
  Priority,
};

struct Def {
  const char* name;
  Pf form;
  // Defaults to Always, so rows listed with only two fields are written by both pulls.
  Cond when = Cond::Always;
};

struct Row {
  QString name;
  Pf form;
  Cond when;
};

// The update of both pulls, in statement order.
const std::vector<Row>& UpdateRows() {
  // Built once; each name passes through sync::RecordColumn, and the same name both reads the
  // head-office field and names the store column.
  static const std::vector<Row> rows = [] {
    const Def defs[] = {
        {"顧客コード", Pf::Code, Cond::QueueOnly},
        {"顧客名", Pf::Cleaned, Cond::FrozenName},
        {"カナ名", Pf::Cleaned},
        {"性別", Pf::Cleaned},
        {"郵便番号", Pf::Deciphered},
        {"住所1", Pf::Deciphered},
        {"住所2", Pf::Deciphered},
        {"住所3", Pf::Deciphered},
        {"地区コード", Pf::Plain},
        {"電話番号", Pf::Deciphered},
        {"誕生年", Pf::Deciphered},
        {"誕生月", Pf::Deciphered},
        {"誕生日", Pf::Deciphered},
        {"会員区分", Pf::Cleaned},
        {"会員期限", Pf::MemberExpiry, Cond::Belis},
        {"DM停止", Pf::Plain},
        {"PCe_mailアドレス", Pf::Mail},
        {"PC送信区分", Pf::Plain},
        {"携帯e_mailアドレス", Pf::Mail, Cond::NotMobileStore},
        {"携帯送信区分", Pf::Plain, Cond::NotMobileStore},
        {"携帯番号", Pf::Deciphered},
        {"紹介者コード", Pf::Plain},
        {"FAX", Pf::Deciphered},
        {"血液型", Pf::Cleaned},
        {"勤務先名", Pf::Deciphered},
        {"勤務先部署", Pf::Deciphered},
        {"勤務先役職", Pf::Deciphered},
        {"勤務先郵便番号", Pf::Deciphered},
        {"勤務先住所1", Pf::DecipheredCleaned},
        {"勤務先住所2", Pf::DecipheredCleaned},
        {"勤務先住所3", Pf::DecipheredCleaned},
        {"勤務先電話番号", Pf::Deciphered},
        {"勤務先FAX", Pf::Deciphered},
        {"メンバー区分", Pf::Plain, Cond::MemberClass},
        {"メンバー切替日", Pf::Date, Cond::MemberClass},
        {"CTI電話番号", Pf::Deciphered, Cond::Cti},
        {"CTI携帯番号", Pf::Deciphered, Cond::Cti},
        {"顧客区分", Pf::Plain, Cond::Category},
        {"顧客区分登録日", Pf::Date, Cond::Category},
        {"携帯確認FLG", Pf::Flag, Cond::Wexum},
        {"WEXUM会員FLG", Pf::Flag, Cond::Wexum},
        {"WEXUM会員拒否FLG", Pf::Flag, Cond::Wexum},
        {"WEXUM顧客コード", Pf::Flag, Cond::Wexum},
        {"WEXUM更新日時", Pf::Date, Cond::Wexum},
        {"WEXUM退会FLG", Pf::Flag, Cond::WexumLeave},
        {"WEXUM入会日", Pf::Flag, Cond::WexumJoin},
        {"メモ1", Pf::Cleaned, Cond::SalionName},
        {"未使用_FLG", Pf::Plain, Cond::SalionName},
        {"FelicaIdm", Pf::Plain, Cond::Felica},
        {"優先1", Pf::Plain, Cond::Priority},
        {"優先2", Pf::Plain, Cond::Priority},
        {"優先3", Pf::Plain, Cond::Priority},
        {"WEB送信日", Pf::WebSent},
    };
    std::vector<Row> out;
    for (const Def& d : defs) out.push_back({sync::RecordColumn(d.name), d.form, d.when});
    return out;
  }();
  return rows;
}

const QString kNullText = QStringLiteral("NULL");
// Appended after the statement text on every per-customer error log line.
const QString kEndMark = QStringLiteral("　■■");

// The days on which a head office of the two names keeps its customers'
// names.
bool IsFrozenDay(const QString& day) {
  // Builds ten candidate texts, one for each d from 7 to 16, padded to two digits (d = 7 gives
  // 07), and compares each with the whole yyyy/MM/dd text.
  for (int d = 7; d <= 16; ++d)
    if (day == QStringLiteral("2011/11/%1").arg(d, 2, 10, QLatin1Char('0'))) return true;
  return false;
}

class CustomerPull {
 public:
  enum class Kind { List, Queue };

  // store_ is the store database for List and the local file cnLocal for Queue; the trail's label
  // names the entry point that failed.
  CustomerPull(shell::Common& c, Kind kind)
      : c_(c),
        kind_(kind),
        store_(kind == Kind::List ? c.StoreDb() : c.cnLocal),
        trail_(c, kind == Kind::List ? QStringLiteral("(MemMstGet):") : QStringLiteral("(MemMstGet_Salion):"),
               shell::JoinSpaced) {}

  // Errors thrown outside PerCustomer, such as a failed system read or list query, end the run
  // through trail_.Fail(). Errors for one customer are logged in PerCustomer and the loop goes on.
  // An early return from ReadSystem still yields 0.
  int Run() {
    try {
      if (kind_ == Kind::List) {
        shell::LogSet(c_, QStringLiteral("　①【顧客マスタ】開始"), QStringLiteral("NO"));
        PullList();
      } else {
        shell::LogSet(c_, QStringLiteral("　①【顧客マスタ】ｻﾘｵﾝ取得開始"), QStringLiteral("NO"));
        PullQueue();
      }
    } catch (...) {
      return trail_.Fail();
    }
    return 0;
  }

 private:
  // Every query of this class goes through budget_, one TimeoutBudget kept for the whole run.
  db::Recordset Execute(db::Connection& cn, const QString& sql) { return budget_.Run(cn, sql); }

  // The system row; false when the head office updates customers by hand.
  bool ReadSystem() {
    trail_.write = QStringLiteral("SELECT WEXUMFLG, 暗号FLG, 顧客手動更新 FROM システム管理テーブル");
    const db::Recordset system = Execute(c_.cnHead, trail_.write);
    // Checked first: a 1 here stops the pull before the cipher and WEXUM flags are read, and Run
    // still returns 0.
    if (sync::IsOne(system.Fields(QStringLiteral("顧客手動更新")))) return false;
    cipher_ = sync::FlagText(system.Fields(QStringLiteral("暗号FLG"))) == QLatin1String("1");
    wexum_ = sync::FlagText(system.Fields(QStringLiteral("WEXUMFLG"))) == QLatin1String("1");
    return true;
  }

  void Status(long count, long total, const QString& name) {
    // Logs on every hundredth customer; callers increment count before calling, so the first line
    // appears at 100.
    if (count % 100 == 0)
      shell::TreatLogSet(c_, name + QStringLiteral("(") + QString::number(count) + QLatin1Char('/') +
                                 QString::number(total) + QStringLiteral("件)"));
  }

  // --- the walk over the store's customers --------------------------------------

  void PullList() {
    const QString table = QStringLiteral(" FROM 顧客マスタ");
    // Each pair probes the store side and the head side; a Cond that uses a pair is on only when
    // both results are true.
    leaveStore_ = c_.cnLocal.Probe(QStringLiteral(" SELECT WEXUM退会FLG") + table + QStringLiteral(" ;"));
    leaveHead_ = c_.cnHead.Probe(QStringLiteral(" SELECT top 1 WEXUM退会FLG") + table + QStringLiteral(" WITH (nolock) ;"));
    felicaStore_ = store_.Probe(QStringLiteral("SELECT FelicaIdm") + table);
    felicaHead_ = c_.cnHead.Probe(QStringLiteral("SELECT top 1 FelicaIdm") + table);
    joinStore_ = store_.Probe(QStringLiteral(" SELECT WEXUM入会日") + table + QStringLiteral(" ;"));
    joinHead_ = c_.cnHead.Probe(QStringLiteral(" SELECT top 1 WEXUM入会日") + table + QStringLiteral(" WITH (nolock)"));
    priorityStore_ = store_.Probe(QStringLiteral("SELECT 優先1") + table);
    priorityHead_ = c_.cnHead.Probe(QStringLiteral("SELECT top 1 優先1") + table);

    // Returning here skips both the walk and the resend phase.
    if (!ReadSystem()) return;

    trail_.read = QStringLiteral(
        " SELECT  顧客コード,WEB送信日,WEXUM更新日時,会員期限 FROM 顧客マスタ"
        " WHERE 顧客コード NOT LIKE '00000001' AND 顧客コード NOT LIKE '00000002'");
    // One company tag also leaves out codes that begin with 99.
    if (c_.CompanyTag == QLatin1String("QUILLOR")) trail_.read += QStringLiteral(" AND 顧客コード not like '99%'");
    trail_.read += QStringLiteral(" ORDER BY 顧客コード ;");
    db::Recordset customers = Execute(store_, trail_.read);
    const long total = customers.RecordCount();
    const QString status = QStringLiteral("顧客マスタ最新状況更新処理");
    shell::TreatLogSet(c_, status + QStringLiteral("(") + QString::number(total) + QStringLiteral("件)"));

    long count = 0;
    for (; !customers.Eof(); customers.MoveNext()) {
      c_.ui->DoEvents();
      PullListed(customers);
      Status(++count, total, status);
    }
    customers.Close();
    shell::LogSet(c_, QStringLiteral("　①【顧客マスタ】終了"), QStringLiteral("NO"));
    shell::LogSet(c_, QStringLiteral("　②【顧客マスタ】開始"), QStringLiteral("NO"));

    // Customers whose latest sale took place here after the last visit the
    // head office knows wait for the upload again.
    trail_.read = QStringLiteral(
                      " select tmp2.顧客コード,tmp2.最終売上日,cus.来店履歴１,tmp2.最終店舗"
                      " from 顧客マスタ cus WITH (nolock),"
                      " ( select distinct tmp.顧客コード,tmp.最新日 as 最終売上日,buy.店舗コード as 最終店舗"
                      " from 売上テーブル buy,"
                      " ( select 顧客コード,max(売上日時) as  最新日 from 売上テーブル group by 顧客コード ) as tmp"
                      " Where tmp.顧客コード = buy.顧客コード and tmp.最新日=buy.売上日時 ) as tmp2"
                      " Where tmp2.顧客コード = cus.顧客コード"
                      " and convert(char(10),tmp2.最終売上日,111)>cus.来店履歴１"
                      " and tmp2.最終店舗=") +
                  Quote(c_.StoreCode) + QStringLiteral(" order by tmp2.顧客コード");
    // tmp finds each customer's latest 売上日時, and the join back to 売上テーブル gives the store of that
    // sale. Only customers whose latest sale was at this store, with a style-111 day text that
    // sorts after the head's 来店履歴１, are returned; a later sale at another store does not qualify.
    db::Recordset resend = Execute(c_.cnHead, trail_.read);
    for (; !resend.Eof(); resend.MoveNext()) {
      // Clearing WEB送信日 also makes later walks skip the customer, because PullListed returns at
      // once on an empty mark.
      trail_.write = QStringLiteral(" UPDATE 顧客マスタ SET WEB送信日 = NULL WHERE 顧客コード = ") +
                     shell::sql::Quote(resend.Fields(QStringLiteral("顧客コード"))) + QStringLiteral(" ;");
      // The trail's personal values belong to the previous customer; clearing them keeps them out
      // of this statement's log.
      trail_.personal.Clear();
      Execute(store_, trail_.write);
      c_.ui->DoEvents();
    }
    resend.Close();
    shell::LogSet(c_, QStringLiteral("　②【顧客マスタ】終了"), QStringLiteral("NO"));
  }

  void PullListed(const db::Recordset& store) {
    const db::Value& webSent = store.Fields(QStringLiteral("WEB送信日"));
    if (shell::forms::IsNullOrEmpty(webSent)) return;
    const QString code = shell::forms::GeneralText(store.Fields(kCustomerKey));
    const QString sent = Quote(shell::forms::GeneralText(webSent));

    trail_.read = QStringLiteral("SELECT * FROM 顧客マスタ with (nolock) WHERE 顧客コード=") + Quote(code);
    // Without WEXUM, only a newer 更新日 counts; with it, a newer WEXUM更新日時 also counts, and so does
    // any non-null one when the store has none.
    if (!wexum_) {
      trail_.read += QStringLiteral(" and 更新日 > ") + sent;
    } else {
      const db::Value& wexumAt = store.Fields(QStringLiteral("WEXUM更新日時"));
      trail_.read += QStringLiteral(" and (更新日 > ") + sent;
      trail_.read += wexumAt.IsNull() ? QStringLiteral(" or WEXUM更新日時 is not null)")
                                      : QStringLiteral(" or WEXUM更新日時 > ") +
                                            Quote(shell::forms::GeneralText(wexumAt)) + QLatin1Char(')');
    }
    const db::Recordset head = Execute(c_.cnHead, trail_.read);
    // If the head office has no newer row, the store row is left untouched.
    if (head.RecordCount() < 1) return;
    // Saved for Render's MemberExpiry, which in List mode compares with the value read here
    // instead of querying again.
    storeExpiry_ = store.Fields(QStringLiteral("会員期限"));
    PerCustomer(head, code, QStringLiteral("YES"));
  }

  // --- the change queue ---------------------------------------------------------------

  void PullQueue() {
    // Only the leave pair is probed; the Felica, join and priority Conds require List, so their
    // flags stay false here.
    leaveStore_ = c_.cnLocal.Probe(QStringLiteral(" SELECT WEXUM退会FLG FROM 顧客マスタ ;"));
    leaveHead_ = c_.cnHead.Probe(QStringLiteral(" SELECT top 1 WEXUM退会FLG FROM 顧客マスタ ;"));
    if (!ReadSystem()) return;

    const QString store = Quote(c_.StoreCode);
    trail_.read = QStringLiteral("SELECT  顧客コード FROM 顧客マスタ更新テーブル WHERE 店舗コード = ") + store +
                  QStringLiteral(" AND ローカル取得時間 Is Null ORDER BY 顧客コード ;");
    db::Recordset queue = Execute(c_.cnHead, trail_.read);
    const long total = queue.RecordCount();
    shell::TreatLogSet(c_, QStringLiteral("顧客マスタ最新状況更新処理(") + QString::number(total) + QStringLiteral("件)"));

    long count = 0;
    for (; !queue.Eof(); queue.MoveNext()) {
      c_.ui->DoEvents();
      const QString code = shell::forms::GeneralText(queue.Fields(kCustomerKey));
      trail_.read = QStringLiteral("SELECT * FROM 顧客マスタ with (nolock) WHERE 顧客コード=") + Quote(code);
      const db::Recordset head = Execute(c_.cnHead, trail_.read);
      // A queued code that is missing from the head master is skipped without marking its queue
      // row, so the row stays pending.
      if (head.RecordCount() >= 1) PerCustomer(head, code, QStringLiteral("NO"));
      Status(++count, total, QStringLiteral("顧客マスタ_salion最新状況更新処理"));
    }
    queue.Close();
  }

  // --- one customer ---------------------------------------------------------------------

  void PerCustomer(const db::Recordset& head, const QString& code, const QString& flag) {
    // Cleared per customer, so an error log carries only this customer's values.
    trail_.personal.Clear();
    trail_.personal.KeepReadable(code);
    trail_.write.clear();
    try {
      // The key must be set before BuildUpdate, whose Render decrypts with it.
      SelectRowKey(head);
      BuildUpdate(head, code);
      trail_.write.remove(QChar(0));
      // The store update runs before the Queue steps. If the name is Null, the throw comes after
      // it: the store row is updated, but the reservations and the queue mark are not, and the
      // queue row stays pending.
      Execute(store_, trail_.write);
      if (kind_ == Kind::Queue) {
        const db::Value& name = head.Fields(QStringLiteral("顧客名"));
        if (name.IsNull()) throw shell::InvalidUseOfNull();
        const QString nameLiteral = shell::sql::QuoteConverted(shell::SqlStrCnv(shell::forms::GeneralText(name)));
        trail_.write = QStringLiteral("Update 予約テーブル set 顧客名 = ") + nameLiteral +
                       QStringLiteral(" WHERE 顧客コード=") + Quote(code) + QStringLiteral(" ;");
        trail_.write.remove(QChar(0));
        trail_.personal.Clear();
        trail_.personal.KeepReadable(code);
        trail_.personal.AddLiteral(nameLiteral);
        Execute(c_.cnLocal, trail_.write);
        trail_.write =
            QStringLiteral("Update 顧客マスタ更新テーブル Set ローカル取得時間 = getdate() WHERE 顧客コード=") +
            Quote(code) + QStringLiteral(" AND 店舗コード=") + Quote(c_.StoreCode) +
            QStringLiteral(" AND ローカル取得時間 Is Null");
        // Stamps every pending row of this store for the code, so repeated entries queued for the
        // same customer are all cleared at once.
        Execute(c_.cnHead, trail_.write);
      }
    } catch (...) {
      const QString description = shell::CurrentErrorDescription();
      // Per-customer failures are logged and swallowed, so the caller's loop moves on to the next
      // customer; flag is YES from the walk and NO from the queue.
      shell::LogSet(c_,
                    c_.ProgramName + QStringLiteral("(MemMstGet):") + trail_.personal.Description(description) +
                        QLatin1Char(' ') + trail_.read + QLatin1Char(' ') + trail_.personal.Statement(trail_.write) +
                        kEndMark,
                    flag);
    }
  }

  void SelectRowKey(const db::Recordset& head) {
    rowKey_ = false;
    const db::Value& keyCode = head.Fields(QStringLiteral("暗号コード"));
    // With ciphering off or no key code, no row key is set, and enciphered fields are copied in
    // their stored form after cleaning.
    if (!cipher_ || keyCode.IsNull()) return;
    rowKey_ = true;
    // The key number read from 暗号コード is mapped through AngoKeyOf and set on the same ango object
    // that Decrypt uses.
    c_.ango->KeySet(shell::AngoKeyOf(c_, sync::KeyNumber(keyCode)));
  }

  bool On(Cond when) {
    const QLatin1String one("1");
    const bool list = kind_ == Kind::List;
    switch (when) {
      case Cond::Always: return true;
      case Cond::QueueOnly: return !list;
      case Cond::ListOnly: return list;
      // The queue always writes 顧客名; the walk writes it only when NameMayChange allows it.
      case Cond::FrozenName: return !list || NameMayChange();
      case Cond::NotMobileStore: return c_.StoreCode != QLatin1String("0221131064");
      case Cond::Belis: return c_.CompanyTag == QLatin1String("BELIS");
      case Cond::MemberClass: return c_.Hensu90004 == one;
      case Cond::Cti: return c_.Hensu90014 == one;
      case Cond::Category:
        // Wider than the category rule in SwitchesOf: here CTI on also turns on the category rows,
        // and the head-name test applies only to the walk.
        return c_.Hensu90014 == one ||
               (list && (sync::HeadNameHas(c_, "ミロネ本社") || sync::HeadNameHas(c_, "携帯確認本社")));
      case Cond::Wexum: return wexum_;
      case Cond::WexumLeave: return wexum_ && leaveStore_ && leaveHead_;
      case Cond::WexumJoin: return list && wexum_ && joinStore_ && joinHead_;
      case Cond::SalionName: return sync::HeadNameHas(c_, "サリオン本社") || sync::HeadNameHas(c_, "サリオン");
      case Cond::Felica: return list && felicaStore_ && felicaHead_;
      case Cond::Priority: return list && priorityStore_ && priorityHead_;
    }
    return false;
  }

  // The frozen-name rule: two head offices keep their names on ten days of
  // their own calendar.
  bool NameMayChange() {
    // Any other head office may always change names.
    if (!sync::HeadNameHas(c_, "カルデン本社") && !sync::HeadNameHas(c_, "携帯確認本社")) return true;
    const db::Recordset now = Execute(c_.cnHead, QStringLiteral("SELECT getdate() as 時間"));
    // No row or a Null time keeps the name, so an unknown day is treated as frozen.
    if (now.RecordCount() < 1) return false;
    const db::Value& t = now.Fields(QStringLiteral("時間"));
    if (t.IsNull()) return false;
    return !IsFrozenDay(shell::forms::DateTimeOf(t).toString(QStringLiteral("yyyy/MM/dd")));
  }

  QString Decrypt(const QString& cipherText) const { return c_.ango->Decrypt(cipherText); }

  // The value of a row; an empty result leaves the column out.
  QString Render(const Row& row, const db::Recordset& head, const QString& code) {
    // Every row reads the head field of its own name; empty means Null or empty text.
    const db::Value& v = head.Fields(row.name);
    const QString text = shell::forms::GeneralText(v);
    const bool empty = shell::forms::IsNullOrEmpty(v);
    auto cleaned = [&] { return shell::sql::QuoteConverted(shell::SqlStrCnv(text)); };
    switch (row.form) {
      case Pf::Code: return Quote(code);
      case Pf::Plain: return empty ? kNullText : Quote(text);
      case Pf::Cleaned: return empty ? kNullText : cleaned();
      case Pf::Deciphered:
      case Pf::Mail: {
        if (empty) return kNullText;
        // Without a row key, the stored text is copied as cleaned text and not deciphered.
        if (!rowKey_) return cleaned();
        // Deciphered runs SqlStrCnv on the stored text before Decrypt and quotes the result
        // plainly; DecipheredCleaned below decrypts the raw text and applies SqlStrCnv afterwards.
        const QString d = Decrypt(shell::SqlStrCnv(text));
        // Example: a Mail value that deciphers to three blanks becomes NULL, while a Deciphered
        // value stays a quoted text of blanks.
        const bool blank = row.form == Pf::Mail ? d.trimmed().isEmpty() : d.isEmpty();
        return blank ? kNullText : Quote(d);
      }
      case Pf::DecipheredCleaned: {
        if (empty) return kNullText;
        if (!rowKey_) return cleaned();
        const QString d = Decrypt(text);
        return d.isEmpty() ? kNullText : shell::sql::QuoteConverted(shell::SqlStrCnv(d));
      }
      // Unlike the other forms, an empty text is kept and quoted.
      case Pf::Flag: return v.IsNull() ? kNullText : Quote(text);
      case Pf::Date:
        if (empty) return kNullText;
        // The walk quotes the text, and the queue renders it with sync::HashDate.
        return kind_ == Kind::List ? Quote(text) : sync::HashDate(v);
      case Pf::MemberExpiry: {
        if (empty) return kNullText;
        const QDateTime mine = sync::DateOrInvalid(StoreExpiry(code));
        const QDateTime theirs = sync::DateOrInvalid(v);
        // Example: if the store expiry is valid and not earlier than the head's, or the head's is
        // unreadable, this returns empty and the column is left out. If the store expiry is
        // unreadable or earlier than the head's, the head's text is written.
        if (mine.isValid() && !(theirs.isValid() && mine < theirs)) return {};
        return Quote(text);
      }
      case Pf::WebSent: {
        // Filled from the head office's 更新日, not from a field of its own name; the next walk
        // compares this mark with 更新日.
        const db::Value& changed = head.Fields(QStringLiteral("更新日"));
        return kind_ == Kind::List ? Quote(shell::forms::GeneralText(changed)) : sync::HashDate(changed);
      }
    }
    return kNullText;
  }

  db::Value StoreExpiry(const QString& code) {
    // The walk already holds the store value from PullListed; the queue reads it from the local
    // file, and a missing customer gives an empty Value.
    if (kind_ == Kind::List) return storeExpiry_;
    const db::Recordset rs =
        Execute(c_.cnLocal, QStringLiteral("SELECT 会員期限 FROM 顧客マスタ WHERE 顧客コード=") + Quote(code));
    return rs.RecordCount() < 1 ? db::Value() : rs.Fields(QStringLiteral("会員期限"));
  }

  void BuildUpdate(const db::Recordset& head, const QString& code) {
    trail_.write = QStringLiteral("update 顧客マスタ SET");
    const std::vector<Row>& rows = UpdateRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      if (!On(row.when)) continue;
      const QString value = Render(row, head, code);
      // An empty rendering, as MemberExpiry returns to keep the store's expiry, leaves the column
      // out altogether.
      if (value.isEmpty()) continue;
      trail_.personal.AddColumn(row.name, value);
      trail_.write += QLatin1Char(' ') + row.name + QLatin1Char('=') + value;
      // The comma depends on the row's position in the whole table, not on which later rows are
      // written, so the list relies on the last row, WEB送信日 with Cond Always, being written.
      if (i + 1 < rows.size()) trail_.write += QLatin1Char(',');
    }
    trail_.write += QStringLiteral(" WHERE 顧客コード=") + Quote(code) + QStringLiteral(" ;");
  }

  shell::Common& c_;
  Kind kind_;
  db::Connection& store_;
  shell::TimeoutBudget budget_;
  // cipher_ and wexum_ come from ReadSystem; rowKey_ comes from SelectRowKey for the current
  // customer.
  bool cipher_ = false, wexum_ = false, rowKey_ = false;
  // Probe results, set at the start of PullList or PullQueue.
  bool leaveStore_ = false, leaveHead_ = false, felicaStore_ = false, felicaHead_ = false;
  bool joinStore_ = false, joinHead_ = false, priorityStore_ = false, priorityHead_ = false;
  // Set per customer by PullListed; the queue does not use it.
  db::Value storeExpiry_;
  shell::StatementTrail trail_;  // personal: of write; the customer's code stays readable
};

}  // namespace

// Each call builds a new CustomerPull, so no flag or probe result carries over between runs.
int MemMstGet(shell::Common& c) { return CustomerPull(c, CustomerPull::Kind::List).Run(); }

int MemMstGet_Salion(shell::Common& c) { return CustomerPull(c, CustomerPull::Kind::Queue).Run(); }

}  // namespace customers
