"""The module at its edges: a run record edited so that it agrees with itself but not with the files is
refused, and the usual elements at an inclination of exactly 90 degrees map onto the program's
variables (s = 1) while anything above is refused."""

import json
import math
import os
import subprocess

import numpy as np
import pytest

import disturb
from test_disturb import positions  # the positions from the elements, as the module's own tests take them

DISTURB = os.environ.get("DISTURB_EXE", "disturb")


def test_a_record_edited_consistently_is_refused_by_its_files(tmp_path):
    subprocess.run([DISTURB, "--degree", "3", "--orders", "8:2,6", "--out", str(tmp_path)], check=True,
                   stdout=subprocess.DEVNULL)
    if not disturb._core.reads_records:
        pytest.skip("this build reads no run records")
    path = tmp_path / "disturb-run.json"
    record = json.loads(path.read_text())
    # Every place the record names the orders says 10:2,6, as a run of those orders would have written;
    # the files and their digests stay those of the run of 8:2,6.
    record["arguments"][record["arguments"].index("8:2,6")] = "10:2,6"
    record["options"]["orders"] = "10:2,6"
    record["options"]["order_of_degree"] = [10, 10, 10, 6]
    for f in record["files"]:
        if f["degree"] <= 2:
            f["order"] = 10
    path.write_text(json.dumps(record, indent=2))
    with pytest.raises((ValueError, disturb.Fault)) as e:
        disturb.load(tmp_path)
    assert "orders" in str(e.value) or "order" in str(e.value), str(e.value)


@pytest.mark.parametrize("quarter", [np.arccos(np.longdouble(-1)) / 2, math.pi / 2], ids=["long double", "double"])
def test_an_inclination_of_exactly_ninety_degrees(tmp_path, quarter):
    inner = dict(a=0.4, e=0.02, inc=quarter, Omega=0.7, omega=1.9, M=0.3)
    outer = dict(a=1.0, e=0.01, inc=0.05, Omega=2.2, omega=0.4, M=4.0)
    el = disturb.from_elements(**inner, **{k + "_out": v for k, v in outer.items()})
    assert abs(el["s"] - 1) <= np.finfo(np.longdouble).eps
    r = disturb.run(degree=4, orders="4", out=tmp_path)
    # s = 1 lies outside the expansion's domain s < 1: refused by name, not evaluated.
    with pytest.raises(ValueError, match="s = 1 is outside"):
        r.exact({k: np.atleast_1d(v) for k, v in el.items()})
    # Just below (s short of 1 by about 1e-10), the exact value is that of the positions themselves.
    below = dict(inner, inc=quarter - np.longdouble(1.5e-5))
    el = disturb.from_elements(**below, **{k + "_out": v for k, v in outer.items()})
    assert el["s"] < 1
    exact, _ = r.exact({k: np.atleast_1d(v) for k, v in el.items()})
    direct = 1 / np.linalg.norm(positions(**{k: np.float64(v) for k, v in below.items()}) -
                                positions(**outer), axis=0)
    assert abs(float(exact[0]) - direct) <= 1e-13 * direct
    # The next inclination above 90 degrees is refused.
    above = np.nextafter(np.longdouble(np.arccos(np.longdouble(-1)) / 2), np.longdouble(4))
    with pytest.raises(ValueError):
        disturb.from_elements(**dict(inner, inc=above), **{k + "_out": v for k, v in outer.items()})
