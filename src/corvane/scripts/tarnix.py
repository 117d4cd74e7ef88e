"""The command shell: finds the service instance a command names and runs the command on it."""

import argparse
import functools
import gettext
import hashlib
import itertools
import json
import re
import sys
from urllib.parse import quote, unquote

import requests

from apiclient import AUTH_FAILED, PASSWORD_MASK, APIClient
from cluster import Clusters
from exception import CorvaneException
import file_rules
import http_trace
from http_trace import MAX_SHOWN_ARGUMENT, escape_controls, shown_argument
import service
from http_transport import UnreadableTrustStore
from session_rules import (DEFAULT_DEADLINE, DEFAULT_TIMEOUT, AnswerTooLarge, answer_text,
                           deadline, header_safe, new_session, parse_json, transport_cause)
import trust_store

APP_VERSION = "1.0.0"

DEFAULT_RESOURCE_ENDPOINT = "resource-controller.cloud.kestrix.com"
DEFAULT_REGIONS = (
    ("eu-gb", "corvane.eu-gb.kestrix.cloud:20000"),
    ("us-south", "corvane.us-south.kestrix.cloud:20000"),
)
# A region endpoint written without a port is taken as plain HTTPS.
DEFAULT_ENDPOINT_PORT = "443"

CONFIG_INVALID = "config file is not a valid json file"
RESOURCE_INFO_FAILED = "Cannot get resource infomation from resource server"
CANNOT_CHECK = "Cannot check the certificate of the resource controller at %s: %s"
NO_TRUST_STORE = ("Cannot check the certificate of the resource controller at %s: no trust store"
                  " was found; set SSL_CERT_FILE (or REQUESTS_CA_BUNDLE) to a file of trusted"
                  " CA certificates.")
UNUSABLE_TRUST_STORE = "Cannot check the certificate of the resource controller at %s: %s."
# The settings file is a few lines; anything near this is no settings file.
SETTINGS_LIMIT = 1 << 20
# The parser speaks its own English. Left to itself it would look its
# catalogues up in the machine's locale folders for every text it says, and a
# file planted there would change what it says.
_ENGLISH = gettext.NullTranslations()
argparse._ = _ENGLISH.gettext
argparse.ngettext = _ENGLISH.ngettext

# Pages of the resource controller's answer read at most; a controller that
# names more is taken as broken rather than followed without end.
MAX_RESOURCE_PAGES = 1000
# The longest next page, in bytes, that is followed; real ones are a path and a
# short start token, and every page's URL is sent and checked in full.
MAX_NEXT_URL = 8 << 10

RESOURCE_NAME_LINES = (
    "resource_name: The name of the service resource, list the names of",
    "the service resources by \"nb resource service-instances\" command.",
)

# What an argument that goes into the request path may not be, even percent-encoded.
_NO_SEGMENTS = ("", ".", "..")

# Settings given in seconds, with their defaults; a day is the most either takes.
SECONDS_SETTINGS = (("request_timeout", DEFAULT_TIMEOUT), ("request_deadline", DEFAULT_DEADLINE))
MAX_SECONDS = 24 * 60 * 60

# Characters a JSON answer may hold that cannot be printed as they are: a lone
# surrogate, which no output stream can encode, and DEL and the C1 controls,
# which a terminal would act on. The JSON encoder escapes the C0 controls itself.
_UNPRINTABLE_IN_JSON = re.compile("[\ud800-\udfff\x7f-\x9f]")

# The commands the host offers are those with a usage text of their own; the
# parser knows a few more, which no message suggests.
OFFERED_COMMANDS = tuple(command.name for command in service.COMMANDS if command.usage)

# Either of these among a command's arguments asks for its help, and so does
# "--h", "--he" or "--hel", which the parser takes for "--help".
HELP_OPTIONS = ("-h", "--help")
# What the parser is given in place of a password: a password is a value
# wherever it stands, never an option, and no parser message can quote it.
PASSWORD_STAND_IN = "password"
# What the parser is given in place of the resource name that the cluster's id
# replaces, so that the command line is checked before any request.
CLUSTER_STAND_IN = "cluster"

# A mistyped command this many edits or fewer from an offered one is named.
MAX_SUGGESTION_EDITS = 2

# A parser message repeats at most this many surplus arguments and characters
# of them: all of them could fill screens.
MAX_ECHOED_ARGUMENTS = 10
MAX_ECHOED_CHARACTERS = 200


def usage_text(command):
    """The usage text of `command`, without its final line feed."""
    entry = service.BY_NAME.get(command)
    lines = ["Incorrect usage."]
    if entry is None or entry.usage is None:
        # Commands without a usage text of their own still show how they are called.
        lines += [" " * 8 + "USAGE:",
                  " " * 12 + "nb corvane %s <resource_name> [arguments...]"
                  % shown_argument(command),
                  " " * 8]
        return "\n".join(lines)
    summary, usage, own_lines, last_blanks = entry.usage
    lines += [" " * 8 + "NAME:", " " * 12 + "%s - %s" % (command, summary),
              " " * 8 + "USAGE:", " " * 12 + usage,
              " " * 8 + "ARGUMENTS:"]
    lines += [" " * 12 + line for line in RESOURCE_NAME_LINES + own_lines]
    lines.append(" " * last_blanks)
    return "\n".join(lines)


def pretty_json(value):
    """The form in which answers are shown."""
    text = json.dumps(value, indent=4, sort_keys=True, ensure_ascii=False, separators=(", ", ": "))
    # Shown as the JSON escapes they stand for, which keeps the text the same JSON.
    return _UNPRINTABLE_IN_JSON.sub(lambda m: "\\u%04x" % ord(m.group()), text)


def is_help_option(arg):
    """Whether the parser takes `arg` for its help option."""
    return arg == HELP_OPTIONS[0] or (len(arg) > 2 and HELP_OPTIONS[1].startswith(arg))


def help_requested(args):
    """Whether the arguments of the command `args[0]` ask for its help; its password never does."""
    password = _password_index(args[0]) if args else None
    return any(is_help_option(arg) for index, arg in enumerate(args[1:], 1) if index != password)


def edit_distance(a, b):
    """Edits (insert, delete, replace, swap two neighbours) that turn `a` into `b`."""
    before, row = None, list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            cost = min(row[j] + 1, current[j - 1] + 1, row[j - 1] + (ca != cb))
            if before is not None and j > 1 and ca == b[j - 2] and a[i - 2] == cb:
                cost = min(cost, before[j - 2] + 1)
            current.append(cost)
        before, row = row, current
    return row[-1]


def closest_offered(command):
    """The offered command closest to a mistyped one, or None when none is close."""
    # The lengths alone rule most out, and a long argument costly to compare.
    near = sorted(offered for offered in OFFERED_COMMANDS
                  if abs(len(offered) - len(command)) <= MAX_SUGGESTION_EDITS)
    distance, closest = min(((edit_distance(command, offered), offered) for offered in near),
                            default=(None, None))
    return closest if distance is not None and distance <= MAX_SUGGESTION_EDITS else None


def echoed(texts):
    """`texts` as a parser message repeats them: the first few, and how many in all."""
    shown = " ".join(shown_argument(text) for text in texts[:MAX_ECHOED_ARGUMENTS])
    if len(texts) <= MAX_ECHOED_ARGUMENTS and len(shown) <= MAX_ECHOED_CHARACTERS:
        return shown
    return "%s ... (%d arguments in all)" % (shown[:MAX_ECHOED_CHARACTERS], len(texts))


# A run of characters longer than a message repeats of an argument.
_LONG_RUN = re.compile(r"[^\s'\"]{%d,}" % (MAX_SHOWN_ARGUMENT + 1))


class _VersionAction(argparse.Action):
    """--version: the program name and version on standard error."""

    def __init__(self, option_strings, dest, **kwargs):
        kwargs["nargs"] = 0
        super().__init__(option_strings, dest, **kwargs)

    def __call__(self, parser, namespace, values, option_string=None):
        parser.exit(0, "%s %s\n" % (parser.prog, APP_VERSION))


class _Parser(argparse.ArgumentParser):
    """The command parser; its messages repeat the texts in `words`, the
    arguments it is given, cut short and with their controls escaped."""

    def __init__(self, *args, words=(), afterword=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.words = words
        # A line printed after the parser's own two lines of an error.
        self.afterword = afterword

    def parse_args(self, args=None, namespace=None):
        parsed, surplus = self.parse_known_args(args, namespace)
        if surplus:
            self.error("unrecognized arguments: %s" % echoed(surplus))
        return parsed

    def _check_value(self, action, value):
        # Only the commands the host offers are named: the others are not for users.
        if action.choices is not None and value not in action.choices:
            offered = ", ".join("'%s'" % name for name in sorted(OFFERED_COMMANDS))
            raise argparse.ArgumentError(action, "invalid choice: '%s' (choose from %s)"
                                         % (shown_argument(value), offered))
        super()._check_value(action, value)

    def error(self, message):
        # The parser quotes an argument whole, as it is or as its repr().
        for word in {word for word in self.words if len(word) > MAX_SHOWN_ARGUMENT}:
            for form in (word, repr(word)[1:-1]):
                message = message.replace(form, shown_argument(form))
        # Or a part of one, a value attached to an option.
        message = _LONG_RUN.sub(lambda m: shown_argument(m.group()), escape_controls(message))
        try:
            super().error(message)
        finally:
            if self.afterword:
                sys.stderr.write(self.afterword + "\n")


def split_endpoint(endpoint):
    """(host, port) of an endpoint "host:port", "host", "[v6 address]:port" or "[v6 address]"."""
    if endpoint.startswith("[") and "]" in endpoint:
        # The brackets stay: the host goes into a URL as it stands.
        end = endpoint.index("]") + 1
        host, rest = endpoint[:end], endpoint[end:]
        port = rest[1:] if rest.startswith(":") else ""
    else:
        parts = endpoint.split(":")
        host, port = parts[0], parts[1] if len(parts) > 1 else ""
    return host, port or DEFAULT_ENDPOINT_PORT


def _shown(value):
    """A value the resource controller sent, quoted and escaped for one line of a message."""
    return json.dumps(value)


def next_page_url(endpoint, next_url):
    """The URL of the page `next_url` names, which must be a path on the controller."""
    # Anything else could carry the token to another host or scheme, and a dot
    # segment would be dropped before sending: the page requested would not be
    # the one named.
    if isinstance(next_url, str) and len(next_url.encode("utf-8", "surrogatepass")) > MAX_NEXT_URL:
        raise CorvaneException("%s\nThe next page it names is longer than %d bytes"
                               % (RESOURCE_INFO_FAILED, MAX_NEXT_URL))
    path = next_url.split("?", 1)[0].split("#", 1)[0] if isinstance(next_url, str) else ""
    if not path.startswith("/") or path.startswith("//") or \
            any(unquote(s) in (".", "..") for s in path.split("/")):
        raise CorvaneException("%s\nThe next page it names is not a path on %s: %s"
                               % (RESOURCE_INFO_FAILED, endpoint, _shown(next_url)))
    return "https://%s%s" % (endpoint, next_url)


def _digest(url):
    return hashlib.sha256(url.encode("utf-8", "surrogatepass")).digest()


def check_path_arguments(argv):
    """Raises when an argument that goes into the request path cannot be one segment."""
    command = service.BY_NAME.get(argv[0])
    for index, name in command.positions(service.PATH) if command else ():
        if index >= len(argv) or (index == 1 and argv[index] == ""):
            continue
        if argv[index] in _NO_SEGMENTS or unquote(argv[index]) in _NO_SEGMENTS:
            raise CorvaneException(
                'Parameter Error: %s may not be empty, "." or ".." '
                '(nor such a name percent-encoded)' % name)


def _password_index(command):
    """The index of the password among the words of `command`, or None."""
    entry = service.BY_NAME.get(command)
    return entry.password_index() if entry else None


def _password_of(argv):
    """The password argument of a command that takes one, as a tuple of at most one text."""
    index = _password_index(argv[0])
    if index is None or index >= len(argv) or not argv[index]:
        return ()
    return (argv[index],)


class ClientShell:
    """One run of one command."""

    def __init__(self, plugin_dir, iam_token, account_id, resource_group_id, pass_args,
                 stdout=None, stderr=None, trace=""):
        self.plugin_dir = plugin_dir
        self.iam_token = iam_token
        self.account_id = account_id
        self.resource_group_id = resource_group_id
        self.config_file_name = plugin_dir + "/config.json"
        self.nb_args = pass_args.split(",")
        self.config_file = {}
        self.request_timeout = DEFAULT_TIMEOUT
        self.request_deadline = DEFAULT_DEADLINE
        # The store that checks the resource controller, found before its first page.
        self.controller_trust = None
        self.received_args = list(self.nb_args)
        self.subcommands = {}
        self.parser = None
        self._stdout = stdout
        self._stderr = stderr
        self.trace = trace

    def _out(self):
        return self._stdout if self._stdout is not None else sys.stdout

    def _err(self):
        return self._stderr if self._stderr is not None else sys.stderr

    def app(self):
        # Before anything is printed: the login and the password given are
        # hidden in every text the run writes out.
        bare_token = self.iam_token.split(" ", 1)[-1]
        for secret in (self.iam_token, bare_token) + _password_of(self.nb_args):
            http_trace.add_secret(secret)
        if is_help_option(self.nb_args[0]):
            self.answer_overview()
        if help_requested(self.nb_args):
            self.answer_help()
        http_trace.start(self.trace, (), self._err())
        argv = list(self.nb_args)
        for index, para in enumerate(argv):
            text = self.decode(para)
            if text is None:
                para = PASSWORD_MASK if index == _password_index(argv[0]) else shown_argument(para)
                raise CorvaneException("Cannot decode the parameter: %s" % para)
            # An argument that is only valid GB18030 goes on as the text it stands for.
            argv[index] = text
        self.nb_args = list(argv)
        # As the text it stands for too, when it was decoded from GB18030.
        for secret in _password_of(argv):
            http_trace.add_secret(secret)
        self.check_too_few_argument(2)
        check_path_arguments(argv)
        # Checked before the settings are read and anything is sent, unless a
        # command that names a cluster lacks words: the lookup comes first then.
        command = service.rewriting(self.nb_args[0])
        args = None
        if command is None or len(self.nb_args) >= command.required_words():
            args = self.parse(argv, command)
        self.read_plugin_settings()
        host, port, cluster_id = self.get_cluster_info_from_service()

        if command is not None:
            self.check_too_few_argument(command.required_words())
            if command.rewrite == service.REPLACE:
                args.cluster_id = cluster_id
        received_password = None
        password_index = _password_index(self.nb_args[0])
        if password_index is not None and password_index < len(self.received_args):
            # The password rule counts the bytes as they were received, not
            # those of the text a GB18030 argument stands for.
            received_password = self.received_args[password_index].encode(
                "utf-8", "surrogateescape")

        verify = self.plugin_dir + "/cert.pem"
        if self.config_file.get("ssl_verify") is False:
            verify = False
        region = self.config_file.get("region", "eu-de")
        token_words = self.iam_token.split(" ")
        if len(token_words) < 2:
            raise CorvaneException(AUTH_FAILED)
        client = APIClient(host, port, self.account_id, verify, token_words[1],
                           timeout=self.request_timeout, request_deadline=self.request_deadline)
        response, parsed, message = args.command.run(Clusters(client, region), args,
                                                     received_password)
        self._print_outcome(response, parsed, message)

    def parse(self, argv, command):
        """The parsed arguments of `argv`, the words of a command that `command` rewrites."""
        argv = list(argv)
        password_index = _password_index(argv[0])
        password = None
        if password_index is not None and password_index < len(argv):
            password, argv[password_index] = argv[password_index], PASSWORD_STAND_IN
        if command is not None:
            if command.rewrite == service.REPLACE:
                argv[1] = CLUSTER_STAND_IN
            else:
                del argv[1]
        self.parser = self.get_parser(argv)
        args = self.parser.parse_args(argv)
        if password is not None:
            setattr(args, self.password_dest(argv[0]), password)
        return args

    @staticmethod
    def password_dest(command):
        """The parser's name for the password of `command`."""
        return next(argument.dest for argument in service.BY_NAME[command].arguments
                    if argument.kind == service.PASSWORD)

    def answer_overview(self):
        """Prints which commands there are and ends the run."""
        self.parser = self.get_parser([])
        self._out().write(self.parser.format_help())
        self._out().flush()
        sys.exit(0)

    def answer_help(self):
        """Prints the help of the command and ends the run, before anything is read or sent.

        The parser does it, so an unknown command gets the parser's error instead."""
        command = self.decode(self.nb_args[0])
        if command is None:
            # Refused as undecodable by the usual steps.
            return
        self.parser = self.get_parser([command])
        self.parser.parse_args([command, HELP_OPTIONS[1]])

    def _print_outcome(self, response, parsed, message):
        if parsed:
            message = pretty_json(parsed)
        elif message:
            message = escape_controls(message)
        # An answer may repeat the password it was sent, or the token, in any
        # form: the output hides them, as every secret of the run.
        message = message or ""
        status = response.status_code
        # A redirect is not followed, so it fails like an error even without a body.
        if not message and status < 300:
            return
        if status in (200, 202):
            self._out().write("%d\n%s\n" % (status, message))
            return
        self._out().flush()
        self._err().write("%d\n" % status)
        self._err().flush()
        # An error answer without a body must still fail; its reason phrase says why.
        raise CorvaneException(message or escape_controls(response.reason or ""))

    @staticmethod
    def decode(para, codecs=("utf-8", "gb18030")):
        """The text of `para` in the first of `codecs` that accepts its bytes, or None."""
        try:
            raw = para.encode("utf-8", "surrogateescape")
        except UnicodeEncodeError:
            return None
        for codec in codecs:
            try:
                return raw.decode(codec)
            except UnicodeDecodeError:
                continue
        return None

    def check_too_few_argument(self, number):
        if len(self.nb_args) < number:
            self.print_help_message(self.nb_args[0])
            raise CorvaneException("Too few argument")

    def print_help_message(self, command):
        self._out().write(usage_text(command) + "\n")

    def read_plugin_settings(self):
        """Reads the plug-in's own settings file, config.json in its directory, with defaults."""
        try:
            data = file_rules.read(self.config_file_name, SETTINGS_LIMIT)
        except file_rules.Unusable as e:
            # Only a missing file means the defaults, which send the command
            # to the production controller.
            if e.kind != file_rules.MISSING:
                raise CorvaneException("Cannot read the settings file %s: %s"
                                       % (self.config_file_name, e.reason)) from None
            data = None
        config = {}
        if data is not None:
            invalid = "%s\nFix or remove %s." % (CONFIG_INVALID, self.config_file_name)
            try:
                config = parse_json(data)
            except ValueError:
                raise CorvaneException(invalid) from None
            if not isinstance(config, dict):
                raise CorvaneException(invalid)
        endpoint = config.setdefault("resource_endpoint", DEFAULT_RESOURCE_ENDPOINT)
        if not isinstance(endpoint, str) or not endpoint:
            self._setting_error("resource_endpoint",
                                'a host name, optionally followed by ":port"')
        regions = config.setdefault("corvane_target_regions", {})
        if not isinstance(regions, dict):
            self._setting_error("corvane_target_regions", "an object of region endpoints")
        for region, endpoint in DEFAULT_REGIONS:
            regions.setdefault(region, endpoint)
        config.setdefault("ssl_verify", True)
        for name, default in SECONDS_SETTINGS:
            seconds = config.get(name, default)
            if isinstance(seconds, bool) or not isinstance(seconds, (int, float)) or \
                    not 0 < seconds <= MAX_SECONDS:
                self._setting_error(name, "a number of seconds above 0 and at most %d"
                                    % MAX_SECONDS)
            setattr(self, name, seconds)
        self.config_file = config

    def _setting_error(self, name, what):
        raise CorvaneException('Setting "%s" in %s must be %s' % (name, self.config_file_name, what))

    def _resource_pages(self):
        """Yields the `resources` list of every page of the resource controller's answer."""
        if not header_safe(self.iam_token):
            # A stored token that cannot be sent is as good as none; its text
            # is not shown.
            raise CorvaneException(AUTH_FAILED)
        endpoint = self.config_file["resource_endpoint"]
        url = "https://%s/v1/resource_instances?resource_group_id=%s" % (
            endpoint, quote(self.resource_group_id, safe=""))
        self.controller_trust = self._find_controller_trust(endpoint)
        try:
            session = new_session(self.controller_trust)
        except UnreadableTrustStore as e:
            raise CorvaneException(CANNOT_CHECK % (endpoint, escape_controls(str(e)))) from None
        # Digests of the URLs requested, to tell a page named twice: the URLs
        # themselves may take 8 KiB each.
        requested = set()
        while True:
            if len(requested) == MAX_RESOURCE_PAGES:
                raise CorvaneException("%s\nThe answer has more than %d pages"
                                       % (RESOURCE_INFO_FAILED, MAX_RESOURCE_PAGES))
            requested.add(_digest(url))
            answer = self._resource_page(session, url, endpoint)
            yield answer["resources"]
            next_url = answer.get("next_url")
            if next_url is None or next_url == "":
                return
            url = next_page_url(endpoint, next_url)
            if _digest(url) in requested:
                raise CorvaneException("%s\nIt names the page %s a second time"
                                       % (RESOURCE_INFO_FAILED, _shown(next_url)))

    def _find_controller_trust(self, endpoint):
        """The trust store that checks the resource controller's certificate."""
        # Raised before the first page: without a store nothing may be sent.
        try:
            store = trust_store.find()
        except trust_store.UnusableStore as e:
            raise CorvaneException(UNUSABLE_TRUST_STORE % (
                endpoint, e.words(escape_controls))) from None
        if store is None:
            raise CorvaneException(NO_TRUST_STORE % endpoint)
        return store

    def _resource_page(self, session, url, endpoint):
        """The decoded answer of one page, checked to hold a list of resources."""
        headers = {"Authorization": self.iam_token}
        try:
            with deadline(self.request_deadline):
                # Explicitly: left to itself the library would take its own
                # default bundle, which the carried interpreter may lack.
                response = session.get(url, headers=headers, verify=self.controller_trust,
                                       timeout=self.request_timeout, stream=True)
                answer_text(response)
            http_trace.exchange(response)
        except AnswerTooLarge as e:
            http_trace.failed("GET", url, headers, None, e, answered=True)
            raise CorvaneException("%s\n%s" % (RESOURCE_INFO_FAILED, e)) from None
        except requests.exceptions.RequestException as e:
            http_trace.failed("GET", url, headers, None, transport_cause(e))
            raise CorvaneException(
                "Cannot reach the resource controller at %s: %s\n"
                "Check \"resource_endpoint\" in %s and the network connection."
                % (endpoint, http_trace.hide(transport_cause(e)),
                   self.config_file_name)) from None
        if response.status_code == 401:
            raise CorvaneException(AUTH_FAILED)
        if response.status_code != 200:
            reason = escape_controls(response.reason or "")
            raise CorvaneException("%s\nStatus : %d %s" % (
                RESOURCE_INFO_FAILED, response.status_code, reason))
        try:
            answer = parse_json(answer_text(response))
            resources = answer["resources"]
        except (ValueError, KeyError, TypeError):
            resources = None
        if not isinstance(resources, list):
            raise CorvaneException(
                "%s\nThe answer holds no list of resources" % RESOURCE_INFO_FAILED)
        return answer

    def get_cluster_info_from_service(self):
        name = self.nb_args[1]
        pages = self._resource_pages()
        # The first page is asked for before the name is checked.
        first = next(pages)
        if not name:
            raise CorvaneException("Cluster name must be given.")

        regions = self.config_file["corvane_target_regions"]
        cluster_id = region = endpoint = None
        # No early exit: of several instances with one name the last one counts.
        # Each page is walked as it comes, so only one is held at a time.
        for resources in itertools.chain((first,), pages):
            for record in resources:
                if isinstance(record, dict) and record.get("name") == name:
                    cluster_id = record.get("guid")
                    region = record.get("region_id")
                    endpoint = regions.get(region) if isinstance(region, str) else None
        if not cluster_id or not isinstance(cluster_id, str):
            raise CorvaneException(
                "Can not finish the operation on %s, no such service was found.\n"
                % shown_argument(name))
        if not endpoint or not isinstance(endpoint, str):
            shown_region = "" if region is None else escape_controls(str(region))
            raise CorvaneException("Service %s has invalid region %s"
                                   % (shown_argument(name), shown_region))
        host, port = split_endpoint(endpoint)
        return host, port, cluster_id

    def get_parser(self, argv):
        parser = _Parser(
            prog="tarnix", description="Kestrix Cloud Sealguard Corvane API Client %s" % APP_VERSION,
            add_help=False, words=argv)
        parser.add_argument("--version", action=_VersionAction, help=argparse.SUPPRESS)
        subparsers = parser.add_subparsers(
            metavar="<subcommand>", parser_class=functools.partial(_Parser, words=argv))
        self.subcommands = {}
        # In the order of their names, which the parser lists when it refuses one.
        for command in sorted(service.COMMANDS, key=lambda command: command.name):
            # Only the commands the host offers are listed in the overview.
            listed = {"help": command.description} if command.name in OFFERED_COMMANDS else {}
            subparser = subparsers.add_parser(command.name, description=command.description,
                                              add_help=False, **listed)
            subparser.add_argument("-h", "--help", action="help", help=argparse.SUPPRESS)
            for argument in command.parsed_arguments():
                subparser.add_argument(argument.dest, metavar=argument.metavar,
                                       help=argument.help, nargs=argument.nargs)
            subparser.set_defaults(command=command)
            self.subcommands[command.name] = subparser
        command = argv[0] if argv else ""
        if command not in self.subcommands and not command.startswith("-"):
            closest = closest_offered(command)
            parser.afterword = 'Did you mean "%s"?' % closest if closest else None
        return parser


if __name__ == "__main__":
    sys.path.append(Nb_plugin_dir)  # noqa: F821 (published by the bridge)
    http_trace.hide_output()
    ClientShell(Nb_plugin_dir, IAM_token, User_account_id,  # noqa: F821
                Resource_group_id, Nb_pass_args,  # noqa: F821
                trace=globals().get("Nb_trace", "")).app()
