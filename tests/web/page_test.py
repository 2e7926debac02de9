"""The page in a real browser engine, typed at as a person types; its screens checked against
the headless runner's.

Usage: page_test.py ENGINE SITE_FOLDER RUNNER DATA_FOLDER [unittest arguments]
ENGINE is chromium, firefox or webkit. Exit status 77 (skipped) when the engine or its
driver's packages are missing.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from engine import engine_missing  # noqa: E402


def check_classes(engine_name, settings):
    """The checks for one engine: every engine's, then those only Chromium's protocol can
    drive."""
    import page_checks
    import failure_checks
    import interaction_checks
    import scene_checks
    import share_checks
    modules = [page_checks, failure_checks, interaction_checks, scene_checks, share_checks]
    if engine_name == "chromium":
        import chromium_checks
        import offline_checks
        modules += [chromium_checks, offline_checks]
    classes = {}
    for module in modules:
        for name in dir(module):
            base = getattr(module, name)
            if (isinstance(base, type) and name.endswith("Checks") and
                    issubclass(base, page_checks.PageCase)):
                classes[name] = type(name, (base, unittest.TestCase),
                                     {"engine_name": engine_name, "settings": settings})
    return classes


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    engine_name, site, runner, data = sys.argv[1:5]
    missing = engine_missing(engine_name)
    if missing:
        print("SKIPPED: " + missing)
        return 77
    settings = {"site": site, "runner": runner, "data": data}
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    only = sys.argv[5:]
    for name, case in sorted(check_classes(engine_name, settings).items()):
        tests = loader.loadTestsFromTestCase(case)
        for test in tests:
            if not only or any(word in test.id() for word in only):
                suite.addTest(test)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    print("%d passed, %d failed" % (result.testsRun - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
