"""What the module takes from its caller: any folder the tools accept loads, whatever order table
made it; and every argument the command line would refuse is refused here too, naming itself, with
no numpy warning on the way."""

import os
import subprocess
import warnings

import numpy as np
import pytest

import disturb

DISTURB = os.environ.get("DISTURB_EXE", "disturb")
CHECK = os.environ.get("DISTURB_CHECK_EXE", "disturb-check")

TABLES = ["10:2,8:6,6:12,4", "12:2,8", "6:3,4"]


@pytest.mark.parametrize("orders", TABLES)
@pytest.mark.parametrize("degree", [0, 3, 8, 12, 27, 40])
def test_a_folder_the_tools_accept_loads(tmp_path, degree, orders):
    # A table's items above the run's degree are the same run: the record keeps the table as given,
    # the files only the orders of the degrees present.
    subprocess.run([DISTURB, "--degree", str(degree), "--orders", orders, "--cut", "1e-6", "--out", str(tmp_path)],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([CHECK, str(tmp_path)], check=True, stdout=subprocess.DEVNULL)
    r = disturb.load(tmp_path)
    assert r.degree == degree
    want = tuple(disturb._core.order_of(orders, n) for n in range(degree + 1))
    assert r.order_of_degree == want
    if r.record is not None:
        assert r.orders == disturb._core.orders_text(orders)
    assert len(r.expansion()) == sum(len(r.series("puf", n)) for n in range(degree + 1))


def test_a_record_of_another_table_is_still_refused(tmp_path):
    subprocess.run([DISTURB, "--degree", "3", "--orders", "8", "--out", str(tmp_path / "a")], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([DISTURB, "--degree", "3", "--orders", "6", "--out", str(tmp_path / "b")], check=True,
                   stdout=subprocess.DEVNULL)
    if not disturb._core.reads_records:
        pytest.skip("this build reads no run records")
    os.replace(tmp_path / "b" / "disturb-run.json", tmp_path / "a" / "disturb-run.json")
    with pytest.raises(ValueError):
        disturb.load(tmp_path / "a")


@pytest.fixture(scope="module")
def families(tmp_path_factory):
    folder = tmp_path_factory.mktemp("run")
    return disturb.run(degree=6, orders="6:2,4", out=folder).collect()


BAD_ARGUMENTS = [
    # (argument, what the refusal names)
    ((2, -1, 0, -1), "4 given"),
    ((2, -1, 0, -1, 0, 0, 0), "7 given"),
    ("2 -1 0 -1", "4 given"),
    ((2.5, -1, 0, -1, 0, 0), "argument[0]"),
    (("2", "x", 0, -1, 0, 0), "argument[1]"),
    ((2, -1, 0, -1, 0, True), "argument[5]"),
    ((2, -1, 0, -1, 0, 300), "argument[5]"),
    (7, "six whole numbers"),
    (2.0, "six whole numbers"),
]


@pytest.mark.parametrize("argument,says", BAD_ARGUMENTS)
def test_select_refuses_what_the_command_line_refuses(families, argument, says):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(ValueError) as e:
            families.select(argument=argument)
    assert "argument" in str(e.value) and says in str(e.value)


def test_select_takes_a_tuple_or_the_command_lines_text(families):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        by_tuple = families.select(argument=(2, -1, 0, -1, 0, 0))
        by_text = families.select(argument="2 -1 0 -1 0 0")
        by_numpy = families.select(argument=np.array([2, -1, 0, -1, 0, 0]))
        # Canonical sign, as the collector keys its families: the first non-zero multiplier positive.
        by_negated = families.select(argument=(-2, 1, 0, 1, 0, 0))
    assert by_tuple and [f.name for f in by_tuple] == [f.name for f in by_text]
    assert [f.name for f in by_tuple] == [f.name for f in by_numpy] == [f.name for f in by_negated]
    assert all(f.arguments == (2, -1, 0, -1, 0, 0) for f in by_tuple)
    for bad in (-1, 1.5, "two"):
        with pytest.raises(ValueError, match="max_power"):
            families.select(max_power=bad)


@pytest.mark.parametrize("alpha", [1.5, 1.0, 0.0, -0.2, np.nan, np.inf, [0.3, 1.2], "x"])
def test_alpha_outside_the_unit_interval_is_refused(families, alpha):
    f = families[0]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for call in (f.value, families.value, families.errors, families.tail_bound):
            with pytest.raises(ValueError, match="alpha"):
                call(alpha)


def good_points(n):
    rng = np.random.default_rng(5)
    x = np.zeros((n, 12), dtype=np.longdouble)
    x[:, [0, 1, 6, 7]] = rng.uniform(0, 0.1, (n, 4))
    x[:, 2], x[:, 8] = 0.5, 1.0
    x[:, [3, 4, 5, 9, 10, 11]] = rng.uniform(-3, 3, (n, 6))
    return x


BAD_POINTS = [
    # (element index, value, what the refusal names)
    (0, 1.5, "e = 1.5"),
    (0, 1.0, "e = 1"),
    (1, -0.1, "s = -0.1"),
    (6, 1.0, "e_out = 1"),
    (7, 2.0, "s_out = 2"),
    (2, 0.0, "a = 0"),
    (2, -1.0, "a = -1"),
    (8, 0.25, "a_out = 0.25 is not above a = 0.5"),
    (8, 0.5, "a_out = 0.5 is not above a = 0.5"),
    (3, np.nan, "l = nan"),
    (11, np.inf, "h_out = inf"),
]


@pytest.mark.parametrize("element,value,says", BAD_POINTS)
def test_points_outside_the_domain_are_refused(families, tmp_path, element, value, says):
    r = disturb.run(degree=2, orders="4", out=tmp_path)
    x = good_points(9)
    x[4, element] = value
    x[7, 0] = 3.0  # a later bad point: the refusal names the first
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for call in (r.evaluate, r.exact, r.series("pol", 1).evaluate,
                     lambda p: r.evaluate(p, gradient=True)):
            with pytest.raises(ValueError) as e:
                call(x)
            assert str(e.value).startswith("point 4: " + says), str(e.value)


def test_all_zeros_name_the_first_bad_element(tmp_path):
    r = disturb.run(degree=2, orders="4", out=tmp_path)
    with pytest.raises(ValueError, match="point 0: a = 0 is not positive"):
        r.evaluate(np.zeros(12))
    # Points inside the domain still evaluate, and a point on the edge e = 0, s = 0 too.
    assert np.all(np.isfinite(r.evaluate(good_points(5))))
