// The operations of a patch executable whose check block names its
// originals and knows the way back: each case in a folder of its own,
// compared afterwards name by name and byte by byte, so that nothing the
// operations leave behind (a journal, a backup cut short, the working copy)
// goes unseen.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "operation_fixture.h"
#include "pair_blocks.h"

// The window's log entries the cases share.
inline const std::string kTitle = " Пожалуйста, откройте оригинальный файл...";
inline const std::string kWaiting = "status          Статус: ожидание...";
inline const std::string kChosenStatus = "status Статус: файл выбран!";
inline const std::string kDoneStatus = "status       Статус: выполнено!";
inline const std::vector<std::string> kTaken = {"button on", kChosenStatus};
inline const std::vector<std::string> kNothingChosen = {"button off", kWaiting};
inline const std::vector<std::string> kCompleted = {"notice Операция завершена!", "button off",
                                                    kDoneStatus};
inline const std::string kRestoreAsk = "ask Этот файл уже пропатчен!\r\nВернуть оригинал?";
inline const std::string kRestored = "notice Оригинал восстановлен.";
inline const std::string kAlreadyPatched = "notice Этот файл уже пропатчен!";

// "dialog FILTER TITLE", with " SUGGESTION" when there is one.
std::string DialogEntry(const std::string& filter, const std::string& suggestion = {});
// "Выбранный файл не подходит…": a line for each expected file ("game.dat,
// 64 байт, CRC32 …" when named), the chosen one, and with names the line
// that says which version is needed.
std::string WrongFileNotice(const std::vector<std::pair<std::string, Bytes>>& expected,
                            const std::string& chosenName, const Bytes& chosen);
// The bytes with these written over them from position at on, grown as far
// as they reach.
Bytes Overwritten(Bytes bytes, size_t at, std::string_view with);
// A payload of data records, each (position, bytes).
Bytes PatchOf(const std::vector<std::pair<uint32_t, std::string>>& records);
// game.dat, 64 bytes; its patch writes two bytes at 2 and six at 60, which
// grows it by two.
PairBytes GamePair(bool undo = true);

// Whether the file carries the read-only attribute (POSIX: nobody may write it).
bool IsMarkedReadOnly(const std::string& path);

// Every file of the folder by name with its bytes; a folder in it as
// "<folder>". The folder of each case must come out exactly so.
using FolderContent = std::map<std::string, Bytes>;
FolderContent ContentOf(const TestFolder& folder);
inline const Bytes kFolderEntry = BytesOf("<folder>");

class BlockTest : public OperationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the patch executable with this payload and reads its block as
  // the window does at start-up, for the dialog.
  void UseBlock(const Bytes& payload);
  // Expects the working copy gone and the folder as given.
  void ExpectLeft(const TestFolder& folder, const FolderContent& content);
  // Chooses through the dialog; the log entries after the dialog's.
  std::vector<std::string> ChooseLogged(const std::string& path);
  // Applies; the log of it.
  std::vector<std::string> ApplyLogged(bool backup = false);
};

#ifdef __linux__
// While it lives, nobody may write the file, the superuser neither, though
// its permissions say that anybody may (the immutable flag of Linux file
// systems): a file the user has no right to write that is not read-only.
// Held() is false where the file system or the rights do not allow it.
class WriteBarred {
 public:
  explicit WriteBarred(const std::string& path);
  ~WriteBarred();
  WriteBarred(const WriteBarred&) = delete;
  WriteBarred& operator=(const WriteBarred&) = delete;
  bool Held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
};
#endif
