#include "corvane/corvane_plugin.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "auth/iam_client_settings.hpp"
#include "common/rest/secret_hider.hpp"
#include "common/rest/trace_log.hpp"
#include "common/strings.hpp"
#include "corvane/bridge/carried_scripts.hpp"
#include "corvane/login_renewal.hpp"

namespace corvane {
namespace {

// The single backspace stands in for a message the user has already seen on
// standard error: a FAILED notice without a second text.
constexpr char kScriptMessageShown[] = "\b";
constexpr char kReinstall[] =
    "Failed to run Python commands, re-install the Corvane plugin might solve this problem.";
constexpr char kPanic[] = "Python run exception, panic.";
// The arguments reach the scripts joined with ",": one that holds a comma would
// arrive split in two (a password cut short, its tail taken as a database).
// The argument itself is not shown: it may be a password.
constexpr char kCommaInArgument[] =
    "An argument contains \",\", which the Corvane commands cannot take; nothing was sent.\n";

bool AnyHoldsAComma(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.find(',') != std::string::npos) return true;
  }
  return false;
}

// What the scripts' parser takes for its help option: "-h", "--help" or a
// shortening of it down to "--h".
bool IsHelpOption(std::string_view word) {
  constexpr std::string_view kLong = "--help";
  return word == "-h" || (word.size() > 2 && kLong.substr(0, word.size()) == word);
}

// Whether the scripts answer the command line without a request: too few
// words for any command, or help asked for, which they print before they read
// or send anything. The run renews no login and starts no trace for it. The
// words are those the scripts see, split at every comma. A help option where
// a command takes its password is a password to the scripts, but one that
// the password rule refuses before anything is sent.
bool AnsweredWithoutALogin(const std::vector<std::string>& args) {
  const std::vector<std::string> words = common::Split(JoinArgs(args), ',');
  if (words.size() < 2) return true;
  for (const std::string& word : words) {
    if (IsHelpOption(word)) return true;
  }
  return false;
}

// Makes the credentials the run knows of secrets, hidden in every text the
// program and the scripts write out: the login (the access token with and
// without its type, the refresh token), the IAM client's and the proxies'.
void AddRunSecrets(plugin::PluginContext& context) {
  common::rest::SecretHider& secrets = *common::rest::RunSecrets();
  const std::string token = context.IAMToken();
  secrets.AddSecret(token);
  secrets.AddSecret(token.substr(token.find(' ') + 1));
  secrets.AddSecret(context.IAMRefreshToken());
  common::rest::AddEnvironmentSecrets(secrets, auth::IAMClientID(), auth::IAMClientSecret());
}

// Opens the trace the setting asks for and makes the program's own requests
// go through it; what the scripts are told: "true", the file, or "" when
// there is no trace. A trace that cannot be written never stops the command.
std::string StartTrace(const std::string& setting, std::FILE* err) {
  const auto log = common::rest::OpenTraceLog(setting);
  if (log.Err) {
    std::fputs(common::rest::CannotWriteTrace(setting, log.Err.Message()).c_str(), err);
    std::fflush(err);
    return "";
  }
  if (!log.Value) return "";
  common::rest::SetTraceLog(log.Value);
  return log.Value->OnStandardError() ? "true" : setting;
}

}  // namespace

std::string JoinArgs(const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ',';
    joined += args[i];
  }
  return joined;
}

void RunWith(plugin::PluginContext& context, const std::vector<std::string>& args,
             const RunEnv& env) {
  std::fputs("Nimbra CLI Corvane tool\n", env.Out);
  const bool help = AnsweredWithoutALogin(args);
  if (!help && AnyHoldsAComma(args)) {
    std::fflush(env.Out);
    std::fputs(kCommaInArgument, env.Err);
    std::fflush(env.Err);
    env.UI.Failed(kScriptMessageShown);
    return;
  }

  // The banner goes out before anything the run says on standard error, and
  // before a renewal that an interrupt may cut short. Output that cannot even
  // take the banner would hide whatever the command did: it is not run, and
  // no login is renewed for it.
  if (std::fflush(env.Out) != 0 || std::ferror(env.Out)) {
    std::fprintf(env.Err, "Cannot write the output: %s\n", std::strerror(errno));
    return;
  }

  AddRunSecrets(context);
  // The trace covers the token request as well as the scripts' requests.
  std::string script_trace = help ? "" : StartTrace(context.Trace(), env.Err);

  const std::string plugin_dir = context.PluginDirectory();
  const std::string iam_token =
      help ? context.IAMToken()
           : TokenForTheRun(context, env.Err, env.Now ? env.Now() : std::time(nullptr));
  // A renewed login's.
  AddRunSecrets(context);
  const std::string account_id = context.CurrentAccount().GUID;
  const std::string resource_group = context.CurrentResourceGroup().GUID;
  const std::string joined_args = JoinArgs(args);
  // A trace file the renewal could not write has been reported once already.
  if (const auto log = common::rest::CurrentTraceLog(); log && log->Failed()) script_trace = "";

  // The interpreter writes to the file descriptors, past any buffer of ours.
  // C++ streams stay synchronised with stdio, so flushing stdio covers them.
  std::fflush(nullptr);

  BridgeCall call;
  call.PluginDir = plugin_dir.c_str();
  call.IAMToken = iam_token.c_str();
  call.AccountID = account_id.c_str();
  call.ResourceGroup = resource_group.c_str();
  call.JoinedArgs = joined_args.c_str();
  call.Trace = script_trace.c_str();
  const BridgeResult result = env.Bridge(call);
  common::rest::SetTraceLog(nullptr);

  switch (result) {
    case kScriptsDone:
      env.UI.Ok();
      break;
    case kInterpreterFailed:
      env.UI.Failed(kReinstall);
      break;
    case kScriptsFailed:
      env.UI.Failed(kScriptMessageShown);
      break;
    case kScriptsCrashed:
      env.UI.Failed(kPanic);
      break;
    default:
      // Codes the bridge never returns are not reported at all.
      break;
  }
}

void CorvanePlugin::Run(plugin::PluginContext& context, const std::vector<std::string>& args) {
  std::unique_ptr<terminal::UI> ui = terminal::NewStdUI();
  RunWith(context, args, RunEnv{*ui, stdout, stderr, &corvane::RunCarriedScripts, {}});
}

}  // namespace corvane
