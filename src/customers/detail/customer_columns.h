#pragma once
// The customer record as data: every column of 顧客マスタ (Customer) that the
// customer restore writes, in the order of its statements, with the group
// that switches it on and the form in which its value goes into a statement.
// The head office keeps the same columns in 顧客マスタ and 顧客マスタ2
// (Customer2, with 店舗コード); when its 暗号FLG is "1" it keeps the personal
// fields (forms E and ES, and the sources of form C) enciphered.
//
// Names are written in one canonical form; the databases and the result
// sets match them without regard to the width of digits and Latin letters
// (住所1 and 住所１ are one column).
//
//   form  Null    empty text  otherwise
//   A     ''      ''          quoted as stored
//   T     NULL    ''          quoted as stored
//   S     NULL    ''          SqlStrCnv (CR, LF, NUL removed), quoted
//   N     NULL    (number)    the number, bare
//   K     NULL    ''          staff-code conversion (StaffCodeCnv2), quoted
//   E     NULL    NULL        deciphered when the head office enciphers, quoted
//   ES    NULL    NULL        as E, then SqlStrCnv, quoted
//   C     NULL    NULL        the source column as E, every "-" removed, quoted

#include "platform/db/recordset.h"
#include "shell/value_forms.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace shell {
struct Common;
class Ango;
class PersonalValues;
}  // namespace shell

namespace customers {

enum class Form : std::uint8_t { A, T, S, N, K, E, ES, C };

// What switches a column on. The groups follow each other in this order.
enum class Group : std::uint8_t {
  Fixed,        // always written
  MemberClass,  // Hensu90004 = "1"
  Cti,          // Hensu90014 = "1"
  Category,     // Hensu90014 not "1" and HeadDbName contains ミロネ本社 or 携帯確認本社
  Wexum,        // WEXUMFLG of the head office's システム管理テーブル = "1"
  Family,       // always written: eight family members of eight columns each
  Tail,         // always written
};

struct CustomerColumn {
  QString name;    // canonical name
  QString source;  // the head-office column the value comes from
  Form form;
  Group group;
};

// The key of the record.
inline const QString kCustomerKey = QStringLiteral("顧客コード");
inline const QString kCustomerTable = QStringLiteral("顧客マスタ");

// Every column the restore writes, in statement order, the key excluded.
const std::vector<CustomerColumn>& CustomerColumns();

// The columns the head office keeps enciphered when 暗号FLG is "1".
const QStringList& EncipheredColumns();
// Whether a column (either width of its name) is one of them.
bool IsEnciphered(const QString& column);

// The optional groups of one statement.
struct GroupSwitches {
  bool memberClass = false;
  bool cti = false;
  bool category = false;
  bool wexum = false;
  bool On(Group g) const;
};

// The switches of the store's settings and of the head office's WEXUMFLG.
GroupSwitches SwitchesOf(const shell::Common& c, const QString& wexumFlag);

// What forming a value needs: the cipher component with its key selected
// (null: values are taken as stored) and the staff-code conversion of form K.
struct ValueContext {
  const shell::Ango* cipher = nullptr;
  shell::forms::StaffConverter staff;
};

// The statement text of a column's value in the current row of head. When
// personal is given, the value of every personal column (shell's
// IsPersonalColumn: the names, the deciphered fields) is added to it, so that
// a logged statement can hide it.
QString RenderValue(const CustomerColumn& column, const db::Recordset& head, const ValueContext& ctx,
                    shell::PersonalValues* personal = nullptr);

enum class Statement { Insert, Update };

// Appends to out the insert into, or the update of, 顧客マスタ for the current
// row of head, with the columns of the switched-on groups. A value that
// cannot be formed raises; out keeps the text built so far.
//  insert into 顧客マスタ ( col, ... 顧客コード ) VALUES ( value, ... 'code' );
//  update 顧客マスタ SET col = value, ... 登録日 = value WHERE 顧客コード='code' ;
void AppendStatement(QString& out, Statement statement, const db::Recordset& head,
                     const GroupSwitches& switches, const ValueContext& ctx,
                     shell::PersonalValues* personal = nullptr);

}  // namespace customers
