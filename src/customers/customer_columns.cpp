/*
 * Describes each customer-master column used in the customer statements and renders one recordset
 * row as an insert or update statement. BuildColumns flattens the fixed, member-class, CTI,
 * category, WEXUM, family and tail tables into one list, in that order, built once on the first
 * call of CustomerColumns. SwitchesOf fills GroupSwitches from the shared settings to choose which
 * groups take part. AppendStatement walks the kept columns, has RenderValue turn each one into an
 * SQL literal through FormValue and, when given a PersonalValues, records each literal there.
 * Forms E, ES and C are deciphered here when the context has a cipher; the other forms go through
 * the shared value forms.
 */
#include "customers/detail/customer_columns.h"

#include "shell/ango.h"
#include "shell/common.h"
#include "shell/personal_mask.h"
#include "shell/sql_literal.h"

#include <stdexcept>

namespace customers {

namespace {

struct Def {
  const char* name;
  Form form;
};

// The fixed columns, in statement order.
constexpr Def kFixed[] = {
    {"顧客名", Form::S},           {"カナ名", Form::S},           {"性別", Form::A},
    {"郵便番号", Form::E},         {"住所1", Form::ES},           {"住所2", Form::ES},
    {"住所3", Form::ES},           {"地区コード", Form::A},       {"電話番号", Form::E},
    {"誕生年", Form::E},           {"誕生月", Form::E},           {"誕生日", Form::E},
    {"会員区分", Form::A},         {"会員期限", Form::T},         {"初来店日", Form::T},
    {"次回予定日", Form::T},       {"最終DM発行日", Form::T},     {"DM停止", Form::T},
    {"来店動機", Form::T},         {"職業", Form::T},             {"趣味", Form::T},
    {"紹介者", Form::E},           {"その他１", Form::S},         {"その他２", Form::S},
    {"その他３", Form::S},         {"その他４", Form::S},         {"その他５", Form::S},
    {"来店回数", Form::N},         {"来店履歴1", Form::T},        {"来店履歴2", Form::T},
    {"来店履歴3", Form::T},        {"P履歴1", Form::T},           {"P履歴2", Form::T},
    {"P履歴3", Form::T},           {"C履歴1", Form::T},           {"C履歴2", Form::T},
    {"C履歴3", Form::T},           {"Co履歴1", Form::T},          {"Co履歴2", Form::T},
    {"Co履歴3", Form::T},          {"T履歴1", Form::T},           {"T履歴2", Form::T},
    {"T履歴3", Form::T},           {"売上累計額", Form::N},       {"技術売上累計額", Form::N},
    {"本年売上累計", Form::N},     {"本年技術売上累計", Form::N}, {"本年商品売上累計", Form::N},
    {"前年売上累計", Form::N},     {"前年技術売上累計", Form::N}, {"前年商品売上累計", Form::N},
    {"最終技術者コード", Form::K}, {"最終技術コード", Form::T},   {"最終商品コード", Form::T},
    {"最終商品購入日", Form::T},   {"PCe_mailアドレス", Form::E}, {"PC送信区分", Form::A},
    {"携帯e_mailアドレス", Form::E}, {"携帯送信区分", Form::A},   {"携帯番号", Form::E},
    {"メモ1", Form::S},            {"備考1", Form::S},            {"備考2", Form::S},
    {"備考3", Form::S},            {"紹介者コード", Form::A},     {"FAX", Form::E},
    {"担当技術者コード", Form::K}, {"血液型", Form::A},           {"結婚区分", Form::T},
    {"結婚記念日_年", Form::E},    {"結婚記念日_月", Form::E},    {"結婚記念日_日", Form::E},
    {"趣味嗜好コード1", Form::S},  {"趣味嗜好コード2", Form::S},  {"趣味嗜好コード3", Form::S},
    {"勤務先名", Form::E},         {"勤務先部署", Form::E},       {"勤務先役職", Form::E},
    {"勤務先郵便番号", Form::E},   {"勤務先住所1", Form::ES},     {"勤務先住所2", Form::ES},
    {"勤務先住所3", Form::ES},     {"勤務先電話番号", Form::E},   {"勤務先FAX", Form::E},
    {"買上ポイント", Form::A},     {"買上ポイント_前回", Form::A}, {"累計ポイント", Form::A},
    {"謝礼実施日", Form::S},       {"CORVEN会員コード", Form::S}, {"DRAVULO会員コード", Form::S},
    {"CORVENポイント", Form::S},   {"DRAVULOポイント", Form::S},  {"DRAVULO登録日", Form::S},
    {"DRAVULO送信日", Form::S},
};

constexpr Def kMemberClass[] = {{"メンバー区分", Form::T}, {"メンバー切替日", Form::T}};

// CTI: the telephone and mobile numbers without hyphens, then the category.
struct CtiDef {
  const char* name;
  // The field read from the row when it differs from name; nullptr means the column reads its own
  // field.
  const char* source;
  Form form;
};
// 顧客区分 and 顧客区分登録日 appear here and again in kCategory; SwitchesOf turns category off whenever cti
// is on, so a statement names them at most once.
constexpr CtiDef kCti[] = {
    {"CTI電話番号", "電話番号", Form::C},
    {"CTI携帯番号", "携帯番号", Form::C},
    {"顧客区分", nullptr, Form::T},
    {"顧客区分登録日", nullptr, Form::T},
};

constexpr Def kCategory[] = {{"顧客区分", Form::T}, {"顧客区分登録日", Form::T}};

constexpr Def kWexum[] = {
    {"WEXUM会員拒否FLG", Form::T}, {"携帯確認FLG", Form::T},     {"WEXUM会員FLG", Form::T},
    {"WEXUM顧客コード", Form::T},  {"WEXUM更新日時", Form::T},   {"WEXUM退会FLG", Form::T},
};

// Each family member's columns: 家族<i>_<field>.
constexpr int kFamilyMembers = 8;
// Repeated for members 1 to 8, giving 64 columns, from 家族1_氏名 through 家族8_趣味嗜好コード.
constexpr Def kFamilyFields[] = {
    {"氏名", Form::ES},        {"顧客コード", Form::T},   {"続柄コード", Form::T},
    {"生年月日_年", Form::ES}, {"生年月日_月", Form::ES}, {"生年月日_日", Form::ES},
    {"性別", Form::T},         {"趣味嗜好コード", Form::T},
};

// Last in every statement; like Fixed and Family, the Tail group has no switch and is always on.
constexpr Def kTail[] = {
    {"レベル1", Form::T},   {"レベル2", Form::T},        {"レベル3", Form::T},
    {"カード停止", Form::T}, {"未使用_FLG", Form::T},     {"メッセージ", Form::T},
    {"メッセージ表示区分", Form::T}, {"WEB送信日", Form::T}, {"回答日", Form::T},
    {"登録日", Form::T},
};

const QString kNull = QStringLiteral("NULL");

template <typename Defs>
void Add(std::vector<CustomerColumn>& out, const Defs& defs, Group group) {
  for (const Def& d : defs) {
    const QString name = QString::fromUtf8(d.name);
    out.push_back({name, name, d.form, group});
  }
}

std::vector<CustomerColumn> BuildColumns() {
  std::vector<CustomerColumn> out;
  Add(out, kFixed, Group::Fixed);
  Add(out, kMemberClass, Group::MemberClass);
  for (const CtiDef& d : kCti) {
    const QString name = QString::fromUtf8(d.name);
    // CTI電話番号 is filled from 電話番号 and CTI携帯番号 from 携帯番号; the category pair in the CTI group reads
    // fields of its own names.
    out.push_back({name, d.source ? QString::fromUtf8(d.source) : name, d.form, Group::Cti});
  }
  Add(out, kCategory, Group::Category);
  Add(out, kWexum, Group::Wexum);
  for (int i = 1; i <= kFamilyMembers; ++i) {
    for (const Def& d : kFamilyFields) {
      const QString name = QStringLiteral("家族") + QString::number(i) + QLatin1Char('_') +
                           QString::fromUtf8(d.name);
      out.push_back({name, name, d.form, Group::Family});
    }
  }
  Add(out, kTail, Group::Tail);
  return out;
}

// E, ES and C take the decipher path in FormValue; these are also the forms SharedForm does not
// map.
bool Deciphers(Form form) { return form == Form::E || form == Form::ES || form == Form::C; }

shell::forms::Form SharedForm(Form form) {
  using F = shell::forms::Form;
  switch (form) {
    case Form::A: return F::A;
    case Form::T: return F::T;
    case Form::S: return F::S;
    case Form::N: return F::N;
    case Form::K: return F::K;
    default: break;
  }
  // FormValue calls this only when Deciphers is false, and every table entry uses A, T, S, N, K,
  // E, ES or C, so no entry in these tables reaches the throw.
  throw std::invalid_argument("not a shared value form");
}

// The stored text of a personal field, deciphered when the head office
// enciphers it.
QString Plain(const db::Value& value, const ValueContext& ctx) {
  const QString stored = shell::forms::GeneralText(value);
  return ctx.cipher ? ctx.cipher->Decrypt(stored) : stored;
}

bool Contains(const QString& text, const char* part) { return text.contains(QString::fromUtf8(part)); }

}  // namespace

const std::vector<CustomerColumn>& CustomerColumns() {
  // A function-local static built on the first call; callers receive a reference that stays valid
  // for the rest of the program.
  static const std::vector<CustomerColumn> columns = BuildColumns();
  return columns;
}

const QStringList& EncipheredColumns() {
  static const QStringList names = [] {
    QStringList out;
    for (const CustomerColumn& c : CustomerColumns())
      if (c.form == Form::E || c.form == Form::ES) out << c.name;
    return out;
  }();
  return names;
}

bool IsEnciphered(const QString& column) {
  // Both sides pass through db::FoldName, so two names that FoldName maps to the same text count
  // as equal.
  const QString folded = db::FoldName(column);
  for (const QString& name : EncipheredColumns())
    if (db::FoldName(name) == folded) return true;
  return false;
}

bool GroupSwitches::On(Group g) const {
  switch (g) {
    case Group::MemberClass: return memberClass;
    case Group::Cti: return cti;
    case Group::Category: return category;
    case Group::Wexum: return wexum;
    default: return true;
  }
}

GroupSwitches SwitchesOf(const shell::Common& c, const QString& wexumFlag) {
  const QLatin1String one("1");
  GroupSwitches sw;
  sw.memberClass = c.Hensu90004 == one;
  sw.cti = c.Hensu90014 == one;
  // Example: with Hensu90014 = "1", cti is on and category is off whatever the head database name;
  // with it off, category depends on either name appearing in HeadDbName.
  sw.category = !sw.cti && (Contains(c.HeadDbName, "ミロネ本社") || Contains(c.HeadDbName, "携帯確認本社"));
  sw.wexum = wexumFlag == one;
  return sw;
}

namespace {

QString FormValue(const CustomerColumn& column, const db::Recordset& head, const ValueContext& ctx) {
  // Read by source, not by name, so a CTI column takes the value of its source field with the
  // hyphens removed.
  const db::Value& value = head.Fields(column.source);
  if (!Deciphers(column.form)) return shell::forms::Render(SharedForm(column.form), value, ctx.staff);
  // Checked before deciphering, so an empty stored value never reaches Decrypt and is written as
  // an unquoted NULL.
  if (shell::forms::IsNullOrEmpty(value)) return kNull;
  QString text = Plain(value, ctx);
  switch (column.form) {
    case Form::ES:  // what SqlStrCnv takes out; its doubling is the quoting's
      text.remove(QChar(0));
      text.remove(QLatin1Char('\r'));
      text.remove(QLatin1Char('\n'));
      break;
    case Form::C:
      // Example: a stored 12-34 is sent as 1234, quoted.
      text.remove(QLatin1Char('-'));
      break;
    default:
      break;
  }
  // Every deciphered form is quoted once here, after the removals, not before them.
  return shell::sql::Quote(text);
}

}  // namespace

QString RenderValue(const CustomerColumn& column, const db::Recordset& head, const ValueContext& ctx,
                    shell::PersonalValues* personal) {
  const QString literal = FormValue(column, head, ctx);
  // The personal record receives the exact literal placed in the statement, keyed by column name.
  if (personal) personal->AddColumn(column.name, literal);
  return literal;
}

void AppendStatement(QString& out, Statement statement, const db::Recordset& head,
                     const GroupSwitches& switches, const ValueContext& ctx,
                     shell::PersonalValues* personal) {
  std::vector<const CustomerColumn*> cols;
  for (const CustomerColumn& c : CustomerColumns())
    if (switches.On(c.group)) cols.push_back(&c);
  const QString code = shell::sql::Quote(shell::forms::GeneralText(head.Fields(kCustomerKey)));

  if (statement == Statement::Insert) {
    out += QStringLiteral("insert into ") + kCustomerTable + QStringLiteral(" (");
    // Insert: each kept column is followed by a comma, and the key column closes both the name
    // list and the value list, so neither list ends in a comma.
    for (const CustomerColumn* c : cols) out += QLatin1Char(' ') + c->name + QLatin1Char(',');
    out += QLatin1Char(' ') + kCustomerKey + QStringLiteral(" ) VALUES (");
    for (const CustomerColumn* c : cols)
      out += QLatin1Char(' ') + RenderValue(*c, head, ctx, personal) + QLatin1Char(',');
    out += QLatin1Char(' ') + code + QStringLiteral(" );");
    return;
  }
  out += QStringLiteral("update ") + kCustomerTable + QStringLiteral(" SET");
  // Update: commas go only between kept columns, and the key appears in the WHERE clause instead
  // of being set.
  for (std::size_t i = 0; i < cols.size(); ++i) {
    out += QLatin1Char(' ') + cols[i]->name + QStringLiteral(" = ") +
           RenderValue(*cols[i], head, ctx, personal);
    if (i + 1 < cols.size()) out += QLatin1Char(',');
  }
  out += QStringLiteral(" WHERE ") + kCustomerKey + QLatin1Char('=') + code + QStringLiteral(" ;");
}

}  // namespace customers
