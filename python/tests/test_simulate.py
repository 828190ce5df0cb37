"""orxbase.simulate against the program's own files, and how a run is
stopped and shares the interpreter."""
import signal
import threading
import time

import numpy as np
import pytest

import orxbase
from conftest import run_orxscan_simulate


def bits(a):
    return np.ascontiguousarray(a).view(np.uint32)


@pytest.mark.parametrize("settings", [dict(lines=40), dict(lines=25, subsample=10, slots=4, seed=7)])
def test_simulate_gives_the_points_and_pixels_of_the_programs_files(orxscan, tmp_path, settings):
    ply, png = run_orxscan_simulate(orxscan, tmp_path, **settings)
    r = orxbase.simulate(**settings)

    assert set(r) == {"x", "y", "z", "intensity", "row", "column", "panorama"}
    for name in ("x", "y", "z", "intensity"):
        assert r[name].dtype == np.float32
        assert np.array_equal(bits(r[name]), bits(ply[name])), name
    assert r["panorama"].dtype == np.uint8
    assert np.array_equal(r["panorama"], png)

    # Each point's row and column is its cell of the panorama: the last
    # point placed in a cell gave that cell its byte.
    row, column, panorama = r["row"], r["column"], r["panorama"]
    assert row.dtype == np.uint32 and column.dtype == np.uint32
    assert row.max() < panorama.shape[0] and column.max() < panorama.shape[1]
    cell = row.astype(np.int64) * panorama.shape[1] + column
    last = len(cell) - 1 - np.unique(cell[::-1], return_index=True)[1]
    byte = np.floor((r["intensity"][last] * np.float32(255)).astype(np.float64) + 0.5)
    assert np.array_equal(panorama.reshape(-1)[cell[last]], byte.astype(np.uint8))


def test_simulate_arrays_own_their_memory_and_outlive_the_dict():
    r = orxbase.simulate(lines=3)
    x, panorama = r["x"], r["panorama"]
    del r
    assert x.flags.c_contiguous and panorama.flags.c_contiguous
    assert np.isfinite(x).all() and panorama.any()


@pytest.mark.parametrize("settings, error", [
    (dict(lines=0), ValueError), (dict(lines=100001), ValueError), (dict(subsample=3), ValueError),
    (dict(slots=1), ValueError), (dict(seed=-1), ValueError), (dict(lines=2.5), TypeError),
    (dict(seed="1"), TypeError),
])
def test_simulate_refuses_bad_settings(settings, error):
    with pytest.raises(error, match=next(iter(settings))):
        orxbase.simulate(**settings)


def test_a_signal_stops_the_run_while_it_runs():
    # The handler runs from inside simulate, within a few milliseconds of
    # the signal, not once the run is over, and its exception ends the run.
    class Stop(Exception):
        pass

    called = []

    def handler(signum, frame):
        called.append(time.monotonic())
        raise Stop()

    previous = signal.signal(signal.SIGINT, handler)
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    timer = threading.Timer(0.05, interrupt)
    try:
        timer.start()
        with pytest.raises(Stop):
            orxbase.simulate(lines=3000)
    finally:
        timer.cancel()
        signal.signal(signal.SIGINT, previous)
    assert len(called) == 1
    assert called[0] - sent[0] < 0.2, "the signal was handled only after the run"


def test_ctrl_c_raises_keyboard_interrupt():
    timer = threading.Timer(0.05, lambda: signal.pthread_kill(threading.main_thread().ident, signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            orxbase.simulate(lines=3000)
    finally:
        timer.cancel()


def test_other_threads_run_while_simulate_runs():
    started = threading.Event()
    result = {}

    def scan():
        started.set()
        result["r"] = orxbase.simulate(lines=200)

    worker = threading.Thread(target=scan)
    worker.start()
    started.wait()
    spins = 0
    while worker.is_alive():
        spins += 1
    worker.join()
    assert len(result["r"]["x"]) > 0
    # With the GIL held for the run this thread could not spin at all.
    assert spins > 10000
