// mox4set: lists, verifies, compares and extracts a backup set without
// touching the company's data.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "backup/set_walk.h"
#include "common/command_line.h"
#include "platform/dos/dos.h"
#include "tools/mox4set/disk_order.h"
#include "tools/mox4set/progress_line.h"
#include "tools/mox4set/prompted_disks.h"
#include "tools/mox4set/set_compare.h"
#include "tools/mox4set/set_extract.h"
#include "tools/mox4set/set_options.h"
#include "tools/mox4set/set_report.h"

namespace fs = std::filesystem;

namespace {

int Usage(const std::string& reason) {
  std::cerr << "mox4set: " << reason << "\n";
  return UsageErrorStatus;
}

// Records the disks as they are opened and shows progress, then hands
// everything on to the command's own visitor.
class RunVisitor : public SetVisitor {
 public:
  // readsData: the command needs every entry's data (verify; the others
  // ask their visitor, and list needs none).
  RunVisitor(SetVisitor* inner, ProgressLine& progress, bool readsData)
      : pInner(inner), rProgress(progress), bReadsData(readsData) {}
  void DiskOpened(int n, const std::string& path, const VolumeHeader& header) override {
    aDisks.push_back(DiskSeen{n, path, header});
    if (pInner) pInner->DiskOpened(n, path, header);
  }
  void DiskRejected(int n) override {
    if (!aDisks.empty() && aDisks.back().iDisk == n) aDisks.pop_back();
    if (pInner) pInner->DiskRejected(n);
  }
  void EntryStarted(const SetEntry& entry) override {
    rProgress.Advance(EntryHeaderSize);
    if (pInner) pInner->EntryStarted(entry);
  }
  bool WantsData(const SetEntry& entry) override { return pInner ? pInner->WantsData(entry) : bReadsData; }
  void EntryDataPassed(const SetEntry& entry, int64_t n) override {
    rProgress.Advance(n);
    if (pInner) pInner->EntryDataPassed(entry, n);
  }
  void EntryData(const SetEntry& entry, const uint8_t* data, int n) override {
    rProgress.Advance(n);
    if (pInner) pInner->EntryData(entry, data, n);
  }
  void EntryFinished(const SetEntry& entry) override {
    if (pInner) pInner->EntryFinished(entry);
  }
  std::vector<DiskSeen> aDisks;

 private:
  SetVisitor* pInner;
  ProgressLine& rProgress;
  bool bReadsData;
};

// The host path as the DOS layer takes it: absolute, so that it never reads
// as a drive letter or depends on anything but the file system.
std::string Absolute(const std::string& path) {
  std::error_code ignored;
  fs::path p = fs::absolute(path, ignored);
  return p.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  switch (HandleCommonOptions(argc, argv, "mox4set", SetHelpText, {"--json", "--prompt"}, {"--into"})) {
    case CommonOptions::Done: return 0;
    case CommonOptions::Bad: return UsageErrorStatus;
    case CommonOptions::Run: break;
  }
  SetOptions options;
  std::string error;
  if (ParseSetOptions(std::vector<std::string>(argv + 1, argv + argc), options, error) != 0) return Usage(error);

  std::vector<std::string> disks;
  int64_t total = 0;
  for (const std::string& given : options.aDisks) {
    std::string path = Absolute(given);
    if (!options.bPrompt) {
      // Found as the module finds names: without regard to case.
      DosFileInfo info;
      if (DosGetFileStatus(path.c_str(), &info) != DosOk) return Usage(given + ": no such file or directory");
      if (DosGetFileStatus(VolumeFileOf(path).c_str(), &info) == DosOk) total += info.lSize;
    }
    disks.push_back(path);
  }
  if (!options.bPrompt) {
    std::string order = DiskOrderProblem(options.aDisks, disks);
    if (!order.empty()) return Usage(order);
  }
  std::string directory;
  if (!options.sDirectory.empty()) {
    directory = Absolute(options.sDirectory);
    std::error_code ec;
    if (options.sCommand == "extract" && !fs::exists(directory, ec)) {
      fs::create_directories(directory, ec);
      if (ec) {
        std::cerr << "mox4set: " << options.sDirectory << " cannot be made: " << ec.message() << "\n";
        return 1;
      }
    }
    if (!fs::is_directory(directory, ec)) return Usage(options.sDirectory + ": not a directory");
  }

  ProgressLine progress(options.sCommand, total);
  std::unique_ptr<SetDisks> source;
  if (options.bPrompt) {
    std::function<bool(const std::string&)> ask;
    if (!OpenTerminalPrompt(ask, error)) return Usage(error);
    // The question stands on a line of its own, never behind the progress.
    source = std::make_unique<PromptedDisks>(disks[0], [&progress, ask](const std::string& text) {
      progress.Clear();
      return ask(text);
    });
  } else {
    source = std::make_unique<ListedDisks>(disks);
  }

  std::unique_ptr<CompareVisitor> compare;
  std::unique_ptr<ExtractVisitor> extract;
  SetVisitor* inner = nullptr;
  if (options.sCommand == "compare") {
    compare = std::make_unique<CompareVisitor>(directory);
    inner = compare.get();
  } else if (options.sCommand == "extract") {
    extract = std::make_unique<ExtractVisitor>(directory, options.aNames);
    inner = extract.get();
  }
  RunVisitor visitor(inner, progress, options.sCommand != "list");
  SetFindings findings = WalkSet(*source, &visitor);
  progress.Clear();

  const std::string& c = options.sCommand;
  std::string report;
  int status = findings.bSound ? 0 : 1;
  if (c == "verify" || c == "list") {
    report = options.bJson ? SetJson(findings, visitor.aDisks, true)
                           : c == "verify" ? VerifyText(findings) : ListText(findings);
  } else if (c == "compare") {
    if (findings.bComplete) compare->FindDirectoryOnly();
    report = options.bJson ? CompareJson(compare->aDifferences, compare->iSame, findings)
                           : CompareText(compare->aDifferences, compare->iSame, options.sDirectory);
    if (!compare->aDifferences.empty()) status = 1;
  } else {
    report = ExtractText(*extract);
    if (extract->bFailed || !extract->NamesNotFound().empty()) status = 1;
  }
  std::cout << report << std::flush;
  // verify says everything in its report; the others say on standard error
  // what is wrong with the set they read.
  if (!findings.bSound && !options.bJson && c != "verify") {
    std::cerr << ProblemsText(findings) << "mox4set: the set is damaged (mox4set verify tells where)\n";
  }
  return status;
}
