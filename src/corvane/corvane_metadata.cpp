#include "corvane/corvane_plugin.hpp"
#include "corvane/program_version.hpp"

namespace corvane {

plugin::PluginMetadata CorvanePlugin::GetMetadata() {
  // The texts are what users have seen in help output for years, including the
  // usage naming "cluster", the double blank in user-create and the mix of the
  // host's long and short command names; they stay as they are. Each command
  // is a row of the scripts' command table (scripts/service.py) with as many
  // arguments: tests/e2e/test_command_table.py holds the two lists together.
  struct Row {
    const char* name;
    const char* description;
    const char* usage;
  };
  static const Row kCommands[] = {
      {"cluster-show", "Show the detailed info of a cluster.",
       "nimbra corvane cluster <resource_name>"},
      {"instance-start", "Start an instance in a cluster.",
       "nimbra corvane instance-start <resource_name> <instance_id>"},
      {"instance-stop", "Stop an instance in a cluster.",
       "nimbra corvane instance-stop <resource_name> <instance_id>"},
      {"instance-restart", "Restart an instance in a cluster.",
       "nimbra corvane instance-restart <resource_name> <instance_id>"},
      {"log-list", "List the names log files for the database in an instance",
       "nimbra corvane log-list <resource_name> <instance_id>"},
      {"log-get", "Download a log file from a database instance",
       "nimbra corvane log-get <resource_name> <instance_id> <log_file_name>"},
      {"user-create", "Create a user for a database in a cluster",
       "nimbra corvane user-create <resource_name>  <auth_db.user_name> <password> <db_list>"},
      {"user-show", "Show the detailed info of a user in a cluster",
       "nimbra corvane user-show <resource_name> <auth_db.user_name>"},
      {"user-list", "List the user names of a database in a cluster",
       "nimbra corvane user-list <resource_name>"},
      {"user-delete", "Delete a user from a database in a cluster",
       "nimbra corvane user-delete <resource_name> <auth_db.user_name>"},
      {"database-create", "Create a database in a cluster",
       "nb corvane database-create <resource_name> <database_name> <collection_name>"},
      {"database-list", "List all the databases on the given cluster",
       "nb corvane database-list <resource_name>"},
      {"database-delete", "Delete a database on the given cluster",
       "nb corvane database-delete <resource_name> <database_name>"},
  };

  plugin::PluginMetadata m;
  m.Name = kPluginName;
  m.Version = {kProgramVersionMajor, kProgramVersionMinor, kProgramVersionPatch};
  m.MinCliVersion = {0, 0, 0};
  m.Namespaces = std::vector<plugin::Namespace>{
      {kNamespace, "Manage Kestrix Sealguard Corvane with Kestrix Cloud CLI."}};
  m.Commands.emplace();
  m.Commands->reserve(std::size(kCommands));
  for (const Row& row : kCommands) {
    plugin::Command c;
    c.Namespace = kNamespace;
    c.Name = row.name;
    c.Description = row.description;
    c.Usage = row.usage;
    m.Commands->push_back(std::move(c));
  }
  return m;
}

}  // namespace corvane
