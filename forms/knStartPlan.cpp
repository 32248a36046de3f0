/*
 * Turns the argument list into a plan in one pass, without touching windows or files.
 * FromArguments first settles the instance rule and the hand-over text, then the file or batch
 * fields, and last the kind of the first frame, which depends on the file name found before it.
 */
#include "forms/knStartPlan.h"

#include "core/KnFileName.h"

bool knStartPlan::IsSwitch(const std::string& argument) {
  return argument == "-MULT" || argument == "-f" || argument == "-fe" || argument == "-fes" || argument == "-fesx";
}

std::string knStartPlan::CutOnUtf8Boundary(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // text[end] is the first byte left out. For "aé" (61 C3 A9) and a limit of 2, end steps from A9
  // back to C3 at index 1, and "a" is returned.
  size_t end = maxBytes;
  // Back over continuation bytes (10xxxxxx) to the lead byte of the cut
  // sequence, which is dropped with them.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

knStartPlan knStartPlan::FromArguments(const std::vector<std::string>& args, const std::string& currentFolder) {
  knStartPlan plan;
  plan.multipleInstancesAllowed =
      (args.size() == 1 && args[0] == "-MULT") || (args.size() == 2 && args[1] == "-MULT");
  if (!args.empty()) {
    // The running instance works in another folder: it is sent the whole path.
    std::string handOver = args[0];
    // Switches and absolute paths go over unchanged. The check on the last character keeps a
    // folder such as "/" from giving "//a.kns".
    if (!handOver.empty() && handOver[0] != '/' && !IsSwitch(handOver) && !currentFolder.empty())
      handOver = currentFolder + (currentFolder.back() == '/' ? "" : "/") + handOver;
    plan.handOver = CutOnUtf8Boundary(handOver, kMaxHandOverBytes);
  }
  if (args.size() == 1 && args[0] != "-MULT") {
    plan.fileToOpen = true;
    plan.fileName = args[0];
  } else if (args.size() == 2) {
    const std::string& s = args[0];
    if (s == "-f" || s == "-fe" || s == "-fes" || s == "-fesx") {
      plan.batch = true;
      plan.batchPath = args[1];
      plan.batchExport = s != "-f";
      plan.batchSingle = s == "-fes" || s == "-fesx";
      plan.batchDebugLog = s == "-fesx";
    }
  }
  if (plan.fileToOpen) {
    const std::string extension = KnFileName::ExtensionOf(plan.fileName);
    // Another extension keeps StartPage, but fileToOpen and fileName stay set for the caller.
    if (KnFileName::IsSameExtension(extension.c_str(), "kns")) plan.firstFrameKind = knStartType::SessionFromFile;
    else if (KnFileName::IsSameExtension(extension.c_str(), "kno")) plan.firstFrameKind = knStartType::OutputFromFile;
  }
  return plan;
}
