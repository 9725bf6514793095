#!/usr/bin/env python3
"""scripts/mutants' own logic, without a build of the project: which tests a mutant runs,
what a command's run leaves behind, the tests' TMPDIR, and the coverage build's counts of a
program that runs under a file-size limit.

    tests/tools/mutants_test.py [unittest options]
"""

import importlib.machinery
import os
import shutil
import subprocess
import sys
import tempfile
import time
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "mutants")


def load_tool():
    module = types.ModuleType("mutants")
    module.__file__ = SCRIPT
    importlib.machinery.SourceFileLoader("mutants", SCRIPT).exec_module(module)
    return module


mutants = load_tool()
# A guard against a hang only: every wait below is for a condition.
HANG = 60.0


def gone(pid):
    """Whether the process has ended (a zombie not yet reaped by its new parent counts)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def wait_gone(pid):
    deadline = time.monotonic() + HANG
    while not gone(pid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


class Selection(unittest.TestCase):
    """Plan.tests_for: the line's tests, or those that see a line with no code of its own."""

    TREE = "/src"
    BUILD = "/src/build"
    DEPS = """\
core/CMakeFiles/core.dir/calc.cpp.o: #deps 3, deps mtime 1 (VALID)
    /src/core/calc.cpp
    /src/core/calc.h
    /usr/include/stdio.h

sim/CMakeFiles/sim.dir/run.cpp.o: #deps 4, deps mtime 1 (VALID)
    /src/sim/run.cpp
    /src/sim/inner.cpp
    /src/core/calc.h
    gen/table.h

tests/CMakeFiles/t.dir/t.cpp.o: #deps 2, deps mtime 1 (VALID)
    ../tests/t.cpp
    ../sim/other.h

"""

    def plan(self):
        plan = mutants.Plan()
        plan.objects, plan.sources = mutants.read_deps(self.DEPS, self.TREE, self.BUILD)
        plan.lines = {
            "core/calc.cpp": {1: {"calc_test"}, 2: set(), 3: {"calc_test", "run_test"}},
            "sim/run.cpp": {10: {"run_test"}},
            "sim/inner.cpp": {5: {"inner_test"}},
            "core/calc.h": {7: {"header_test"}},
            "tests/t.cpp": {1: {"t"}},
            "elsewhere.cpp": {1: {"elsewhere_test"}},
        }
        return plan

    def mutant(self, path, line):
        return mutants.Mutant(path, 0, 1, "x", "what", line=line)

    def test_deps_map_files_in_the_tree_to_their_objects_and_objects_to_their_sources(self):
        objects, sources = mutants.read_deps(self.DEPS, self.TREE, self.BUILD)
        self.assertEqual(objects["core/calc.h"], ["core/CMakeFiles/core.dir/calc.cpp.o",
                                                  "sim/CMakeFiles/sim.dir/run.cpp.o"])
        self.assertEqual(objects["sim/other.h"], ["tests/CMakeFiles/t.dir/t.cpp.o"])
        self.assertNotIn("gen/table.h", objects)  # generated in the build folder
        self.assertNotIn("build/gen/table.h", objects)
        self.assertEqual(sources["sim/CMakeFiles/sim.dir/run.cpp.o"],
                         ["sim/run.cpp", "sim/inner.cpp"])
        self.assertEqual(sources["tests/CMakeFiles/t.dir/t.cpp.o"], ["tests/t.cpp"])

    def test_a_line_with_code_runs_the_tests_that_executed_it(self):
        plan = self.plan()
        self.assertEqual(plan.tests_for(self.mutant("core/calc.cpp", 3)), ["calc_test", "run_test"])
        self.assertEqual(plan.tests_for(self.mutant("core/calc.cpp", 2)), [])
        self.assertTrue(plan.has_code(self.mutant("core/calc.cpp", 2)))

    def test_a_header_line_without_code_runs_the_tests_of_the_units_that_include_it(self):
        plan = self.plan()
        mutant = self.mutant("core/calc.h", 3)
        self.assertFalse(plan.has_code(mutant))
        # calc.cpp's and run.cpp's tests, inner.cpp's (included by run.cpp) and the
        # header's own; not elsewhere.cpp's.
        self.assertEqual(plan.tests_for(mutant),
                         ["calc_test", "header_test", "inner_test", "run_test"])

    def test_a_header_that_only_a_test_includes_runs_that_test(self):
        self.assertEqual(self.plan().tests_for(self.mutant("sim/other.h", 4)), ["t"])

    def test_a_source_line_without_code_runs_the_tests_of_its_own_unit(self):
        self.assertEqual(self.plan().tests_for(self.mutant("sim/inner.cpp", 1)),
                         ["inner_test", "run_test"])

    def test_a_file_whose_units_no_test_executes_runs_nothing(self):
        plan = self.plan()
        plan.lines = {"elsewhere.cpp": {1: {"elsewhere_test"}}}
        plan.seen = {}
        self.assertEqual(plan.tests_for(self.mutant("core/calc.h", 3)), [])

    def test_every_test_runs_when_no_object_of_the_file_is_known_or_there_is_no_coverage(self):
        plan = self.plan()
        self.assertIsNone(plan.tests_for(self.mutant("sim/unknown.h", 1)))
        plan.lines = None
        self.assertIsNone(plan.tests_for(self.mutant("core/calc.cpp", 3)))


class Run(unittest.TestCase):
    """run(): what a command leaves running in its group dies with it."""

    def test_a_child_left_running_after_the_command_ends_is_killed(self):
        status, output = mutants.run(["sh", "-c", "sleep 1000 & echo $!"])
        self.assertEqual(status, 0)
        self.assertTrue(wait_gone(int(output.split()[0])), output)

    def test_at_the_time_out_the_whole_group_is_killed(self):
        # The time-out may come before the shell has started its child on a loaded machine:
        # then the next try waits twice as long.
        folder = tempfile.mkdtemp(prefix="plenvik-mutants-test-")
        try:
            pid_file = os.path.join(folder, "pid")
            for timeout in (0.25 * 2 ** n for n in range(10)):
                status, output = mutants.run(
                    ["sh", "-c", f"sleep 1000 & echo $! > {pid_file}.new; "
                                 f"mv {pid_file}.new {pid_file}; echo started; sleep 1000"],
                    timeout=timeout)
                self.assertIsNone(status, output)
                if os.path.exists(pid_file):
                    break
            with open(pid_file) as f:
                self.assertTrue(wait_gone(int(f.read())))
        finally:
            shutil.rmtree(folder)

    def test_the_status_and_the_output_come_back(self):
        self.assertEqual(mutants.run(["sh", "-c", "echo out; echo err >&2; exit 3"]),
                         (3, "out\nerr\n"))


class TemporaryFolders(unittest.TestCase):
    """Each ctest the tool runs has its worker's TMPDIR, or the one it is given."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="plenvik-mutants-test-")
        options = types.SimpleNamespace(sanitize="", build_jobs=2, exclude_labels="",
                                        labels="", build_timeout=600.0)
        self.worker = mutants.Worker("/repo", self.root, "worker-0", options)
        self.calls = []
        self.real_run = mutants.run
        mutants.run = lambda command, cwd=None, timeout=None, env=None: (
            self.calls.append((command, timeout, env)) or (0, ""))

    def tearDown(self):
        mutants.run = self.real_run
        shutil.rmtree(self.root)

    def test_the_worker_folder_by_default_and_a_given_one_otherwise(self):
        self.worker.ctest()
        self.assertEqual(self.calls[-1][2]["TMPDIR"], os.path.join(self.root, "tmp", "worker-0"))
        self.assertTrue(os.path.isdir(self.worker.tmp))
        given = os.path.join(self.root, "tmp", "worker-0", "3")
        self.worker.ctest(["a_test"], env={"GCOV_PREFIX": "/p"}, tmp=given)
        self.assertEqual(self.calls[-1][2], {"GCOV_PREFIX": "/p", "TMPDIR": given})

    def test_emptied_also_of_what_its_owner_cannot_write(self):
        inner = os.path.join(self.worker.tmp, "plenvik-test-x", "locked")
        os.makedirs(inner)
        with open(os.path.join(inner, "stdout"), "w") as f:
            f.write("x" * 4096)
        os.chmod(inner, 0o500)
        mutants.empty_folder(self.worker.tmp)
        self.assertEqual(os.listdir(self.worker.tmp), [])
        mutants.remove_tree(self.worker.tmp)
        self.assertFalse(os.path.exists(self.worker.tmp))

    def test_a_mutant_build_has_its_time_out_and_an_unmutated_one_none(self):
        self.worker.make()
        self.assertEqual(self.calls[-1][1], 600.0)
        self.worker.make(limited=False)
        self.assertIsNone(self.calls[-1][1])


# Enough functions that the counts file is well past 8 KB; one function a line.
FUNCTIONS = 500
PROGRAM = "\n".join([
    "#include <errno.h>",
    "#include <fcntl.h>",
    "#include <signal.h>",
    "#include <stdio.h>",
    "#include <stdlib.h>",
    "#include <string.h>",
    "#include <sys/resource.h>",
    "#include <unistd.h>",
    *[f"int f{i}(int x) {{ return x > {i} ? x - {i} : x + {i}; }}" for i in range(FUNCTIONS)],
    "int main(int argc, char** argv) {",
    "  int part = atoi(argv[1]), sum = 0;",
    "  if (argc > 2) {  /* a full disk, as sim_capture_runs_test makes one */",
    "    signal(SIGXFSZ, SIG_IGN);",
    "    struct rlimit limit = {8192, 8192};",
    "    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;",
    "    char block[4096];",
    "    memset(block, 'x', sizeof block);",
    "    int fd = open(\"written\", O_WRONLY | O_CREAT | O_TRUNC, 0644);",
    "    long total = 0;",
    "    ssize_t n;",
    "    while ((n = write(fd, block, sizeof block)) > 0) total += n;",
    "    printf(\"%ld %s\\n\", total, errno == EFBIG ? \"EFBIG\" : \"?\");",
    "    fflush(stdout);",
    "  }",
    *[f"  if (part == {i % 4}) sum += f{i}(part);" for i in range(FUNCTIONS)],
    "  if (argc > 3) _exit(sum & 1);",
    "  return sum & 1;",
    "}",
    "",
])
FIRST_FUNCTION_LINE = 9


@unittest.skipUnless(shutil.which("cc") and shutil.which("gcov"), "needs cc and gcov")
class CountsUnderAFileSizeLimit(unittest.TestCase):
    """The coverage build's wrappers: a program run under RLIMIT_FSIZE keeps its counts and
    spoils no other run's, and the limit still cuts its own writes."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="plenvik-mutants-test-")
        self.errors = os.path.join(self.folder, "gcov-errors")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def sh(self, *command):
        # Counts written beside the objects, also when this test runs in the tool's own
        # coverage measurement (which gives each test a GCOV_PREFIX); libgcov's complaints
        # to a file.
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("GCOV_")}
        env["GCOV_ERROR_FILE"] = self.errors
        done = subprocess.run(command, cwd=self.folder, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        return done.returncode, done.stdout

    def test_every_run_counts(self):
        with open(os.path.join(self.folder, "program.c"), "w") as f:
            f.write(PROGRAM)
        self.assertEqual(self.sh("cc", "--coverage", "-O0", "-c", "program.c", "-o", "program.o"),
                         (0, ""))
        dump = mutants.compile_gcov_exit(self.folder)
        wraps = [f"-Wl,--wrap={name}" for name in mutants.GCOV_WRAPPED]
        self.assertEqual(self.sh("cc", "--coverage", *wraps, dump, "program.o", "-o", "program"),
                         (0, ""))
        self.assertIn(self.sh("./program", "0")[0], (0, 1))
        gcda = os.path.join(self.folder, "program.gcda")
        self.assertGreater(os.path.getsize(gcda), 2 * 8192, "too small to be cut")
        # Under the limit, ending with exit and with _exit; then one more run.
        for part, *how in ((1, "limited"), (2, "limited", "_exit"), (3,)):
            status, output = self.sh("./program", str(part), *how)
            self.assertIn(status, (0, 1), output)
            if how:
                self.assertEqual(output, "8192 EFBIG\n")
        self.assertEqual(os.path.getsize(os.path.join(self.folder, "written")), 8192)
        counts = mutants.gcov_lines([gcda], self.folder).get("program.c", {})
        unrun = [i for i in range(FUNCTIONS) if counts.get(FIRST_FUNCTION_LINE + i, 0) == 0]
        self.assertEqual(unrun, [], "functions without counts")
        complaints = open(self.errors).read() if os.path.exists(self.errors) else ""
        self.assertEqual(complaints, "")


if __name__ == "__main__":
    unittest.main()
