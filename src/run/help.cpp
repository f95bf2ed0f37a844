// The host's help and version texts. They name what the program reads from its environment,
// which the DOS usage text leaves to the sysop's manual.
#include "run/help.h"

#include "frame/run_options.h"
#include "platform/screen.h"

namespace timbrel {

// Gives the text back instead of printing it, so the caller chooses the stream. Nothing ties the
// text to the code that carries out the switches: a changed default, range or error level has to
// be changed here by hand, as with the levels 0 and 1 of --check, which RunCheck returns.
std::string HelpText() {
  // The compiler joins the adjacent literals into one string, so each line carries its own \n, and
  // one left out would run two lines together. A backslash is doubled to print once: C:\\KEM comes
  // out as C:\KEM. The text is plain ASCII and goes out without the conversion the version needs;
  // a character from code page 437 added here would not be valid UTF-8.
  return "Usage: timbrel [KEM.CFG directory] [switches]\n"
         "Rebuilds the databases of the KEM file-request server from an EzyCom file base.\n"
         "\n"
         "The KEM.CFG directory is a DOS name (C:\\KEM) or the host path of a directory\n"
         "(/srv/bbs/kem); without it the program's own directory is used.\n"
         "\n"
         "Switches (either case; '/' works for the plain ones):\n"
         "  -C            file index of the hard-disk areas and the path database; implies -A\n"
         "  -R            index of the CD-ROM areas and the CD path database\n"
         "  -A            alias index from the ALIAS and ALIASLIST lines of KEM.CFG\n"
         "  -A-           no alias index, even with -C\n"
         "  -P<file>      request password include list (a DOS name or a host path)\n"
         "  -F            with -P: a FreeFile line for each free download path\n"
         "  -L<file>      request path check list (a DOS name or a host path)\n"
         "  -N<task>      BBS task number, 1 to 250 (overrides TASK)\n"
         "  -DEBUG        more detail in the log\n"
         "  -NOVERCHECK   run on an EzyCom version other than 1.10, 1.20, 1.48b, 1.50b\n"
         "  -?            the usage text (error level 1)\n"
         "  --help        this text\n"
         "  --version     the program's version\n"
         "  --check       what a run with these switches would read and decide; nothing is\n"
         "                written; error level 0 when a run could complete, 1 with each problem\n"
         "  --json        with --check: the same as one JSON document\n"
         "  --quiet       no screen and no plain lines; nothing at all after a run that ended\n"
         "                with level 0 and no warning, else one line on stdout at the end\n"
         "  --summary     as --quiet, but the one line always\n"
         "  --report FILE a JSON report of the run in the host file FILE, even when it stops\n"
         "  --files-list FILE  with -C or -R: what callers can request, an ALLFILES-style\n"
         "                CP437 list of the indexed files and the magic names, in the host file FILE\n"
         "  --files-html FILE  the same as one HTML page\n"
         "  --wait-minutes N  how long to wait for another run over the same directories\n"
         "                (default 15, 0 not at all); then error level 5\n"
         "  --user NAME   started as root: run as NAME (root: stay root) rather than as the\n"
         "                owner of the KEM.CFG directory or the EzyCom system directory\n"
         "  --if-changed  nothing is done when the inputs, the outputs, the switches and the\n"
         "                environment are as the last run of --if-changed left them (its state\n"
         "                file lies beside the log)\n"
         "\n"
         "Environment:\n"
         "  TIMBREL_DRIVE_<letter>  host directory of a DOS drive, e.g. TIMBREL_DRIVE_C=/srv/bbs;\n"
         "                          with none set, C: is the host root /\n"
         "  EZY                     EzyCom system directory (DOS name or host path); default:\n"
         "                          the current directory\n"
         "  TASK                    BBS task number, default 1\n"
         "  TIMBREL_SCREEN_DUMP     host file that receives the final 80 x 25 screen at every\n"
         "                          end: 25 lines of text, then 25 of the cells' colours\n"
         "  NO_COLOR                draw the screen without colours\n"
         "  TERM                    dumb (or a terminal smaller than 80 x 25) gives plain lines\n"
         "\n"
         "The exit status is the DOS error level: 0 done, 1 set-up or usage, 2 KEM.CFG not found\n"
         "or ESC, 128 + N ended by signal N, other values the DOS or run-time error code.\n";
}

// One line with its newline included, as the help text has, so the caller adds none. The number is
// not written here but taken from kProgramVersion, so a new version needs no change in this
// function.
std::string VersionText() {
  // The constant is held in code page 437, as the DOS screen has it, while the host expects UTF-8;
  // ASCII characters are the same in both, any others would come out wrong unconverted. The
  // converted text is a string, which is what lets the literals on either side be joined to it
  // with a plus.
  return "timbrel " + platform::Cp437ToUtf8(kProgramVersion) + "\n";
}

}  // namespace timbrel
