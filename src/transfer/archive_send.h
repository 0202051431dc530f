#pragma once
// Uploads of the store database backup and of the sibling programs' log files
// to the backup FTP server (Settings.DefaultFtpHost, the store's FTP account
// FtpPort / FtpId / FtpPassword), as LZH archives made in c:\temp, over one
// passive session on the FTP object the caller gives, binary transfers.
//
// Each operation logs its failures with the flag "YES": the archiver's
// ("(op):圧縮に失敗しました。", then no connection is made), the connection's
// ("(op):FTPサーバに接続できませんでした") and each transfer's
// ("(op):送信できませんでした..."); any other error (c:\temp cannot be
// created, FtpPort is no number, a copy or a deletion fails) ends the
// operation with the handler line "(op):" + its description.

#include "shell/common.h"

namespace ftp { class McWinFTP; }

namespace transfer {

// Archives the backup (c:\front\data\pelmo.dat for a store on the store-side
// SQL Server, else c:\front\data\m_quillor97.bak and m_quillor97_2.bak) into
// c:\temp\<StoreCode>.lzh (created or extended; kept) and sends it to
// Bak/<StoreCode>.lzh.
void MDBDataSend_LZH(shell::Common& c, ftp::McWinFTP& ftp);

// Sends the backup files as they are: pelmo.dat to Bak/<StoreCode>.dat, or
// m_quillor97.bak to Bak/<StoreCode>.mdb and m_quillor97_2.bak to
// Bak/<StoreCode>_2.mdb (the second also when the first failed).
void MDBDataSend(shell::Common& c, ftp::McWinFTP& ftp);

// Archives the log files of the sibling programs (TidepostPro.ini always,
// copies of the two Err.log files named CErr.log and JidoErr.log, and the
// other logs that exist) into c:\temp\<StoreCode>_log.lzh and sends it to
// logs/<StoreCode>_log.lzh. The archive is deleted after the upload, also
// when the transfer failed, and kept when no connection could be made (the
// next run extends it). The copies are removed at the end.
void ErrLogSend(shell::Common& c, ftp::McWinFTP& ftp);

}  // namespace transfer
