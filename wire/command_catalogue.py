"""The operations outside the ABI, each named once: its command id, what the service does with it,
and how the command-line client shows it; beside them the result codes and the device profile's
keys. The build writes from these tables the C++ of the wire contract (ids, result codes, the
JSON member names of requests and answers), the service's list of ids in --help and the keys its
profile must have, the client's table of commands, its bash completion and the service's manual
page (from their templates, cli/completion.bash.in and service/sysprops-service.8.in), and the
tables of docs/profile.md, which the tree keeps written out (write_catalogue.py).

Commands stand in the order in which sysprops lists them (its --help, completion and status);
the documents list them by id. Text in backticks is Markdown; the manual page drops the marks.
"""
from typing import NamedTuple, Optional, Tuple


class Parameter(NamedTuple):
    """An argument of the command line: the name help shows, and what completion offers."""
    name: str
    words: Tuple[str, ...] = ()  # the names it takes, offered by completion
    files: bool = False          # completion offers file names


class Operation(NamedTuple):
    """One member of the statics (and its twin, the name with "Async"), as a command of sysprops."""
    member: str
    command: str                          # kebab-case, e.g. "set-key"
    summary: str                          # one line in the list of commands
    parameters: Tuple[Parameter, ...] = ()
    details: str = ""                     # more for the command's own help
    label: str = ""                       # its row in `status`; empty for actions and keyed queries
    show: str = "plain"                   # how sysprops describes the result (a function of cli/operations.cpp)


class Member(NamedTuple):
    """A member of a request, or the answer's "result" and its members: its name on the wire and
    its kind. The build names each once for the component and the service (wire/member_names.h)."""
    name: str
    kind: str                        # number, string, boolean or object
    members: Tuple["Member", ...] = ()  # an object's own
    optional: bool = False           # a request may leave it out
    always: str = ""                 # the one value an answer's member has, e.g. "true"
    meaning: str = ""                # what a "result" that is no object says


def number(name, **more):
    return Member(name, "number", **more)


def string(name, **more):
    return Member(name, "string", **more)


def boolean(name, **more):
    return Member(name, "boolean", **more)


def object_of(name, *members):
    return Member(name, "object", members)


RESULT = "result"  # the answer's one member, which holds what the command answers


def answer(*members):
    """An answer whose "result" is an object of these members."""
    return object_of(RESULT, *members)


class Command(NamedTuple):
    """One numbered command of the service, sent by one or more operations."""
    id: int
    name: str                    # its name in wire::command_id
    phrase: str                  # what the service's --help calls it
    request: Tuple[Member, ...]  # the request's members
    answer: Member               # the answer's "result"
    profile: str                 # what it does with the device profile
    operations: Tuple[Operation, ...]
    changes_profile: bool = False  # may change the profile, so that its journal line comes first
    aside: str = ""              # said of it in the manual page, in parentheses


class ProfileKey(NamedTuple):
    """One key of the device profile that the service reads."""
    name: str
    type: str        # number, string, true/false, array of strings or array of objects
    required: bool   # an array that is not starts empty
    meaning: str
    read_by: str     # which commands read or write it
    client: str      # what the client makes of it


class ResultCode(NamedTuple):
    code: int
    constant: str  # its name in wire::result_code
    name: str      # its error name, as the error-names class's getter
    when: str      # when the service answers it


# The names that EVENT and ACTION take besides numbers, in the order of their values.
EVENT = Parameter("EVENT", words=("installing", "installed", "updating", "updated", "uninstalling", "uninstalled"))
ACTION = Parameter("ACTION", words=("none", "launch", "register", "notify"))
KEY = Parameter("KEY")
NAME = Parameter("NAME")


def query(id, name, phrase, command, summary, result, profile, label, show="plain", details=""):
    """A command of one operation of the same name, without arguments."""
    return Command(id, name, phrase, (), result, profile,
                   (Operation(name, command, summary, details=details, label=label, show=show),))


COMMANDS = (
    query(0, "GetWindowsLockdownMode", "lockdown mode", "get-windows-lockdown-mode",
          "the lockdown (S mode) state of the system", answer(number("sMode")), "reads `sMode`",
          "Windows lockdown mode", show="lockdown"),
    query(2, "GetRegistrationState", "registration state", "get-registration-state",
          "the device's registration state", answer(number("registrationState")), "reads `registrationState`",
          "Registration state", show="registration"),
    query(10, "GetStartingPoint", "starting point", "get-starting-point",
          "where the device starts", answer(number("startingPoint")), "reads `startingPoint`",
          "Starting point", show="starting_point"),
    query(21, "GetSleepState", "sleep state", "get-sleep-state",
          "the sleep state", answer(number("sleepState")), "reads `sleepState`", "Sleep state"),
    query(22, "GetVersion", "version", "get-version",
          "the service's version", answer(string("getVersion")), "reads `version`", "Service version"),
    query(8, "IsCopied", "copied", "is-copied",
          "whether the system was copied", answer(boolean("copied")), "reads `copied`", "Copied"),
    query(4, "HasBeenInSMode", "has been in S mode", "has-been-in-s-mode",
          "whether the system has ever been in S mode", answer(boolean("hasBeenInSMode")), "reads `hasBeenInSMode`",
          "Has been in S mode"),
    query(11, "IsLaunched", "is launched", "is-launched",
          "whether the launched flag is set", answer(boolean("launched")), "reads `launched`", "Launched"),
    query(20, "GetSubscriptions", "subscriptions", "get-subscriptions",
          "sends the subscriptions command", answer(), "none", "Subscriptions", show="subscriptions",
          details="The service's answer carries no subscriptions object; the command shows that it was answered."),
    Command(6, "IsPackageInstalled", "is package installed", (string("packageFamilyName"),),
            answer(boolean("installed")), "looks in `installedPackages`",
            (Operation("IsPackageInstalled", "is-package-installed", "whether the package family NAME is installed",
                       (NAME,)),)),
    Command(5, "IsKeySkipped", "is key skipped", (string("keyName"),), answer(boolean("skip")),
            "looks in `skippedKeys`",
            (Operation("IsKeySkipped", "is-key-skipped", "whether the key KEY is to be skipped", (KEY,)),)),
    Command(3, "SetKey", "set key", (string("keyName"),), answer(boolean("setOperationOkay", always="true")),
            "adds to `setKeys`",
            (Operation("SetKey", "set-key", "sets the key KEY", (KEY,), show="key_set"),),
            changes_profile=True),
    Command(17, "Launch", "launch", (string("parameter", optional=True),),
            answer(boolean("launched", always="true")),
            "sets `launched`; adds the parameter to `launchParameters`",
            (Operation("Launch", "launch", "launches", details="Sets the launched flag, as launch-using-parameter does.",
                       show="launched"),
             Operation("LaunchUsingParameter", "launch-using-parameter", "launches with PARAMETER",
                       (Parameter("PARAMETER"),),
                       details="A PARAMETER that starts with '-' follows '--': "
                               "sysprops launch-using-parameter -- --welcome",
                       show="launched_with")),
            changes_profile=True, aside="with or without a parameter"),
    Command(13, "SetLaunched", "set launched", (boolean("launched"),),
            number(RESULT, meaning="1 when the flag changed, else 0"), "sets `launched`",
            (Operation("SetLaunched", "set-launched", "sets the launched flag and says whether it changed",
                       (Parameter("true|false", words=("true", "false")),),
                       details="true, 1 or yes set it; false, 0 or no clear it.", show="launched_flag"),),
            changes_profile=True),
    Command(7, "SendPackageCatalogEvent", "package catalog event",
            (number("catalogEvent"), number("catalogAction"), string("packageFamilyName"),
             object_of("catalogActionParams", string("path"), string("arguments"))),
            answer(), "adds to `catalogEvents`",
            (Operation("SendPackageCatalogEvent", "send-package-catalog-event",
                       "delivers a package catalog event for the package family NAME",
                       (EVENT, ACTION, NAME, Parameter("PATH", files=True), Parameter("ARGUMENTS")),
                       details="EVENT is installing, installed, updating, updated, uninstalling, uninstalled or a "
                               "number; ACTION is none, launch, register, notify or a number. PATH and ARGUMENTS "
                               "are the action's parameters and may be empty (\"\"); put '--' before them when one "
                               "starts with '-'.",
                       show="event_sent"),),
            changes_profile=True),
)

# In the order of a new profile.
PROFILE_KEYS = (
    ProfileKey("sMode", "number", True,
               "the Windows lockdown (S mode) state: 0 disabled, 1 enabled, 3 pending", "0 `GetWindowsLockdownMode`",
               "0, 1 and 3 as they are; any other number (2 included, also 1.5 or -1) folds to 2, unknown"),
    ProfileKey("registrationState", "number", True,
               "the registration state: 0 not registered, 1 registering, 2 registered, 3 deregistered",
               "2 `GetRegistrationState`", "0 to 3 as they are; any other number folds to 99, the unknown state"),
    ProfileKey("startingPoint", "number", True, "where the device starts: 1 setup, 2 desktop, 3 application",
               "10 `GetStartingPoint`", "1 to 3 as they are; any other number (0 included) folds to 0, unknown"),
    ProfileKey("sleepState", "number", True, "the sleep state", "21 `GetSleepState`",
               "truncated toward zero to 32 bits: -1 gives 4294967295; out of range gives 2147483648"),
    ProfileKey("version", "string", True, "the service's version text", "22 `GetVersion`", "returned as it is"),
    ProfileKey("hasBeenInSMode", "true/false", True, "whether the device was ever in S mode", "4 `HasBeenInSMode`",
               "as it is"),
    ProfileKey("copied", "true/false", True, "whether the device was copied", "8 `IsCopied`", "as it is"),
    ProfileKey("launched", "true/false", True, "the launched flag",
               "11 `IsLaunched`; set by 13 `SetLaunched` and 17 `Launch`", "as it is"),
    ProfileKey("installedPackages", "array of strings", False, "package family names that count as installed",
               "6 `IsPackageInstalled`; 7 refuses events for other packages", "exact, case-sensitive match"),
    ProfileKey("skippedKeys", "array of strings", False, "keys whose page is to be skipped", "5 `IsKeySkipped`",
               "exact, case-sensitive match"),
    ProfileKey("setKeys", "array of strings", False, "keys set so far, in order",
               "written by 3 `SetKey` (a key already there is not added again)", "not read by any query"),
    ProfileKey("launchParameters", "array of strings", False, "parameters of every launch with one, in order",
               "written by 17 `LaunchUsingParameter`", "not read by any query"),
    ProfileKey("catalogEvents", "array of objects", False, "package catalog events recorded, in order",
               "written by 7 `SendPackageCatalogEvent`; the same event again is `DuplicateAppPackageEventError`",
               "not read by any query"),
)

# In code order, which is the order of the error-names class's getters.
RESULT_CODES = (
    ResultCode(0, "success", "Success", "the command was carried out"),
    ResultCode(0x20000001, "function_not_found", "FunctionNotFoundError",
               "an id not in the table, or another service name"),
    ResultCode(0x20000002, "internal_error", "InternalError",
               "the service failed in a way it did not foresee, or the answer would not fit in a frame"),
    ResultCode(0x20000003, "failed_to_parse_json", "FailedToParseJsonError",
               "the request is not a JSON object, or lacks a member the command needs, or has it of another type"),
    ResultCode(0x20000004, "package_not_installed", "PackageNotInstalledError",
               "command 7 for a package not in `installedPackages`"),
    ResultCode(0x20000005, "client_impersonation_failed", "ClientImpersonationFailedError",
               "the caller's uid is not one of `--allow-uid`"),
    ResultCode(0x20000006, "app_package_event_not_supported", "AppPackageEventNotSupportedError",
               "never answered by this service"),
    ResultCode(0x20000007, "app_package_event_command_not_supported", "AppPackageEventCommandNotSupportedError",
               "never answered by this service"),
    ResultCode(0x20000008, "failed_to_persist_request", "FailedToPersistRequestError",
               "a change could not be saved (see above), or with `--journal` the command's line could not be "
               "written; nothing changed"),
    ResultCode(0x20000009, "duplicate_app_package_event", "DuplicateAppPackageEventError",
               "command 7 with an event already recorded"),
)


def by_id():
    return sorted(COMMANDS, key=lambda c: c.id)


def operations():
    return [op for command in COMMANDS for op in command.operations]


def command_of(member: str) -> Optional[Command]:
    return next((c for c in COMMANDS if any(op.member == member for op in c.operations)), None)
