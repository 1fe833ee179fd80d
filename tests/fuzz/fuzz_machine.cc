#include "tests/fuzz/fuzz_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "data/record_file.h"
#include "platform/core/allocator.h"
#include "platform/core/process_exit.h"
#include "platform/display/screen_dump.h"
#include "platform/dos/host_directory_entries.h"
#include "platform/pc/input_queue.h"
#include "platform/pc/pc_memory.h"
#include "screen/screen_machine_test_support.h"

namespace fs = std::filesystem;

namespace {
std::string gRoot;
void RemoveRoot() {
  if (!gRoot.empty()) {
    std::error_code ignored;
    fs::remove_all(gRoot, ignored);
  }
}

// The fuzz programs' way out of a run: once the exit routines ran (they
// stay registered, since the process goes on), the run unwinds back to the
// target. A fatal end leaves the windows of the run open; a real exit frees
// them with the process, and so does this one, so that the fuzzer sees no
// leak and spends no time looking for one. The record-file tables hold a
// far block too: they let it go first, so that the next input does not
// free it again.
void EndFuzzRun(int status) {
  ResetRecordFileTables();
  FarFreeAll();
  throw FuzzExit{status};
}

// Every fuzz program ends its runs so, from its start.
struct FuzzExitHook {
  FuzzExitHook() { InstallExitHook(&EndFuzzRun); }
} gFuzzExitHook;
}  // namespace

void FuzzFault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.c_str());
  RemoveRoot();  // the abort skips the exit routines
  std::abort();
}

void StartFuzzMachine() { StartScreenMachine(false, false, true); }

void FuzzHostFailure(const std::string& what) {
  std::fprintf(stderr, "fuzz: host failure, not a fault of the program: %s\n", what.c_str());
  RemoveRoot();
  // _Exit: the fuzzer's exit handler would report this as a crash.
  std::_Exit(FuzzHostFailureStatus);
}

namespace {

// A RAM file system keeps the many small files of each input off the disk,
// where it is there and keeps the attributes DOS needs.
bool UsableRoot(const char* parent) {
  std::string probe = std::string(parent) + "/mox4-fuzz-probe-" + std::to_string(getpid());
  FILE* f = std::fopen(probe.c_str(), "w");
  if (f == nullptr) return false;
  std::fclose(f);
  bool kept = setxattr(probe.c_str(), "user.DOSATTRIB", "0x20", 4, 0) == 0;
  std::remove(probe.c_str());
  return kept;
}

}  // namespace

namespace {

// The entries of the open directory fd, read straight from the kernel, with
// whether each is a directory. The names point into buffer, which the
// caller keeps for the walk.
template <typename Visit>
bool ReadEntries(int fd, char* buffer, size_t size, Visit visit) {
  return ForEachEntryName(fd, buffer, size, [&](const char* name, unsigned char type) {
    bool directory = type == DT_DIR;
    if (type == DT_UNKNOWN) {
      struct stat st;
      directory = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    visit(name, directory);
  });
}

constexpr size_t EntryBufferSize = 8192;

// Removes what the directory fd holds; false when something stayed.
bool EmptyHostDirectory(int fd) {
  alignas(struct dirent64) char buffer[EntryBufferSize];
  bool emptied = true;
  bool read = ReadEntries(fd, buffer, sizeof buffer, [&](const char* name, bool directory) {
    if (directory) {
      int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 || !EmptyHostDirectory(sub)) emptied = false;
      if (sub >= 0) close(sub);
    }
    if (unlinkat(fd, name, directory ? AT_REMOVEDIR : 0) != 0) emptied = false;
  });
  return emptied && read;
}

// entry.sPath ends with the directory's own path and a slash (or is empty
// for the top); each name is put after it and taken off again.
void WalkHostTree(int fd, HostEntry& entry, bool (*visit)(void*, const HostEntry&), void* context) {
  alignas(struct dirent64) char buffer[EntryBufferSize];
  const size_t prefix = entry.sPath.size();
  ReadEntries(fd, buffer, sizeof buffer, [&](const char* name, bool directory) {
    entry.sPath.resize(prefix);
    entry.sPath.append(name);
    entry.bDirectory = directory;
    if (!visit(context, entry) || !directory) return;
    int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return;
    entry.sPath.push_back('/');
    WalkHostTree(sub, entry, visit, context);
    close(sub);
  });
  entry.sPath.resize(prefix);
}

}  // namespace

void ForEachHostEntry(const std::string& dir, bool (*visit)(void*, const HostEntry&), void* context) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  HostEntry entry;
  entry.sPath.reserve(256);
  WalkHostTree(fd, entry, visit, context);
  close(fd);
}

std::string FuzzDirectory(const std::string& name) {
  if (gRoot.empty()) {
    std::string pattern = std::string(UsableRoot("/dev/shm") ? "/dev/shm" : "/tmp") + "/mox4-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) FuzzHostFailure("no temporary directory under " + pattern);
    gRoot = pattern;
    std::atexit(&RemoveRoot);
  }
  std::string dir = gRoot + "/" + name;
  // Emptied where it is there already: the run before left it.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    bool emptied = EmptyHostDirectory(fd);
    int error = errno;
    close(fd);
    if (!emptied) FuzzHostFailure("cannot empty " + dir + ": " + std::strerror(error));
    return dir;
  }
  MakeHostDirectory(dir);
  return dir;
}

// The parent is there in almost every call: one mkdir, and the library's
// walk up the path only when it is not.
void MakeHostDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return;
  struct stat st;
  if (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  std::error_code error;
  fs::create_directories(path, error);
  if (error) FuzzHostFailure("cannot make " + path + ": " + error.message());
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOENT) {
    MakeHostDirectory(fs::path(path).parent_path().string());
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  size_t written = 0;
  while (fd >= 0 && written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  int error = errno;
  if (fd < 0 || written < bytes.size() || close(fd) != 0) {
    FuzzHostFailure("cannot write " + path + " (" + std::to_string(bytes.size()) + " bytes): " + std::strerror(error));
  }
}

std::string ReadHostFile(const std::string& path, size_t limit) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  static char block[65536];
  while (out.size() < limit) {
    ssize_t n = read(fd, block, std::min(sizeof block, limit - out.size()));
    if (n <= 0) break;
    out.append(block, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

bool HostFileHolds(const char* path, std::string_view bytes) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static char block[65536];
  size_t at = 0;
  bool same = true;
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) {
      same = same && n == 0;
      break;
    }
    size_t got = static_cast<size_t>(n);
    if (got > bytes.size() - at || std::memcmp(block, bytes.data() + at, got) != 0) {
      same = false;
      break;
    }
    at += got;
  }
  close(fd);
  return same && at == bytes.size();
}

FuzzOperator::FuzzOperator(const char* what, int maxWaits) : pWhat(what), oOperator(this, {}, maxWaits) {
  SetDisplayBackEnd(&oOperator);
}

FuzzOperator::~FuzzOperator() { SetDisplayBackEnd(nullptr); }

void FuzzOperator::PickAnswer(ScriptedOperator& op) {
  static const bool trace = std::getenv("MOX4_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "wait %d\n%s", op.iWaits, ScreenDumpText().c_str());
  Answer();
}

void FuzzOperator::TooManyWaits(ScriptedOperator&) { FuzzFault(pWhat, ScreenDumpText()); }

FuzzDisplay::FuzzDisplay(std::vector<uint16_t> keys, std::vector<uint16_t> closing, int maxWaits)
    : FuzzOperator("still waiting for input long after the script ran out", maxWaits),
      aKeys(std::move(keys)),
      aClosing(std::move(closing)) {}

void FuzzDisplay::Answer() {
  uint16_t word;
  if (iNext < aKeys.size()) {
    word = aKeys[iNext++];
  } else {
    word = aClosing[(iNext++ - aKeys.size()) % aClosing.size()];
  }
  if ((word >> 8) == 0xFF) {
    int row = (word & 0xFF) % 25;
    int column = (word & 0xFF) * 7 % 80;
    InputPushMouse(row, column, 1);
    InputPushMouse(row, column, 0);
  } else {
    InputPushKey(word);
  }
}

bool ScreenHolds(const char* text, int* number) {
  const int length = static_cast<int>(std::strlen(text));
  const uint8_t* page = PcMemory() + LinearAddress(ColourVideoSegment, 0);
  for (int row = 0; row < 25; ++row) {
    const uint8_t* line = page + row * 160;
    for (int column = 0; column + length <= 80; ++column) {
      int k = 0;
      while (k < length && line[2 * (column + k)] == static_cast<uint8_t>(text[k])) ++k;
      if (k < length) continue;
      if (number != nullptr) {
        *number = 0;
        for (int c = column + k; c < 80 && line[2 * c] >= '0' && line[2 * c] <= '9'; ++c) {
          *number = *number * 10 + line[2 * c] - '0';
        }
      }
      return true;
    }
  }
  return false;
}

namespace {
std::vector<uint8_t>& KeptImage() {
  static std::vector<uint8_t> kept(PcImageSize);
  return kept;
}
}  // namespace

void KeepImageOutsideScreen() { std::memcpy(KeptImage().data(), PcMemory(), PcImageSize); }

bool ImageOutsideScreenKept() {
  const uint8_t* image = PcMemory();
  const uint8_t* kept = KeptImage().data();
  uint32_t screenStart = LinearAddress(ColourVideoSegment, 0);
  uint32_t after = screenStart + 80 * 25 * 2;
  return std::memcmp(image, kept, 0x400) == 0 && std::memcmp(image + 0x500, kept + 0x500, screenStart - 0x500) == 0 &&
         std::memcmp(image + after, kept + after, PcImageSize - after) == 0;
}

std::string ScreenPage() {
  const uint8_t* image = PcMemory();
  return std::string(reinterpret_cast<const char*>(image) + LinearAddress(ColourVideoSegment, 0), 80 * 25 * 2);
}

void PaintScreenPattern() {
  uint8_t* page = PcMemory() + LinearAddress(ColourVideoSegment, 0);
  for (int i = 0; i < 80 * 25; ++i) {
    page[2 * i] = static_cast<uint8_t>('A' + i % 26);
    page[2 * i + 1] = static_cast<uint8_t>(1 + (i * 7) % 127);
  }
}

std::string DescribedFaultRules(FuzzBytes& in, char fullDrive) {
  static const char* const Calls[] = {"open", "create", "read", "write", "seek", "close", "commit"};
  std::string rules;
  int count = in.Byte() % 4;
  for (int i = 0; i < count; ++i) {
    uint8_t call = in.Byte() % 8;
    int nth = 1 + in.Byte();
    uint8_t action = in.Byte();
    if (!rules.empty()) rules += ";";
    if (call == 7) {
      rules += std::string("full:") + fullDrive + ":" + std::to_string(int{action} * 4096);
    } else if (call == 3 && (action & 1)) {
      rules += "write:" + std::to_string(nth) + ":short" + (action & 2 ? "=" + std::to_string(action >> 2) : "");
    } else {
      rules += std::string(Calls[call]) + ":" + std::to_string(nth) + ":fail" +
               (action & 2 ? "=" + std::to_string(1 + (action >> 2)) : "");
    }
  }
  return rules;
}
