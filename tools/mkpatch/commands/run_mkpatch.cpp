#include <new>
#include <stdexcept>

#include "base/exception.h"
#include "mkpatch/commands/commands.h"
#include "mkpatch/shared/tool_error.h"

namespace mkpatch {

int RunMkpatch(const std::vector<std::string>& arguments, Console& console) {
  try {
    const CommandLine line = ParseCommandLine(arguments);
    if (line.Version) {
      console.Say("mkpatch " MKPATCH_VERSION);
    } else if (line.Help) {
      console.Out += line.Command == CommandName::None ? ToolHelp() : CommandHelp(line.Command);
    } else if (line.Command == CommandName::Apply) {
      RunApply(line, console);
    } else if (line.Command == CommandName::Make) {
      RunMake(line, console);
    } else if (line.Command == CommandName::Build) {
      RunBuild(line, console);
    } else if (line.Command == CommandName::Create) {
      RunCreate(line, console);
    } else if (line.Command == CommandName::Extract) {
      RunExtract(line, console);
    } else {
      RunInfo(line, console);
    }
    return 0;
  } catch (const UsageError& e) {
    console.Fail(e.Text);
    return 2;
  } catch (const Refusal& e) {
    console.Fail(e.Text);
    return 1;
  } catch (const Exception& e) {
    console.Fail(e.Message.empty() ? IoErrorText(e.Code) : e.Message);
    return 1;
  } catch (const std::bad_alloc&) {
    console.Fail("out of memory");
    return 1;
  } catch (const std::exception& e) {
    console.Fail(std::string("internal error: ") + e.what());
    return 1;
  }
}

}  // namespace mkpatch
