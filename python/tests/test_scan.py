"""Point coding: the parameters' text form, and decoding a coded line into
NumPy arrays with the bits of the codec's own calls, point by point."""
import numpy as np
import pytest

import orxbase

DEFAULT_TEXT = "0 1 10 100 0 0 2048 16384 131072 0 0 650 5.8537225 0"


def test_code_info_text_round_trip():
    assert str(orxbase.ScanPtCodeInfo()) == DEFAULT_TEXT
    info = orxbase.ScanPtCodeInfo.from_text("2 1 10 10 10 10 2048 16384 16384 16384 16384 12.5 3.25 2")
    assert (info.data_mode, info.raw_dist_fact, info.raw_dist_range, info.dist_offset, info.dist_factor,
            info.sensor_mode) == (2, (1, 10, 10, 10, 10), (2048, 16384, 16384, 16384, 16384), 12.5, 3.25, 2)
    assert orxbase.ScanPtCodeInfo.from_text(info.to_text()).to_text() == info.to_text()
    # Missing values read 0, as the C++ extractor has it.
    assert orxbase.ScanPtCodeInfo.from_text("1 2").to_text() == "1 2 0 0 0 0 0 0 0 0 0 0 0 0"
    info.dist_factor = 1.5
    info.raw_dist_range = (1, 2, 3, 4, 5)
    assert info.to_text().split()[6:11] == ["1", "2", "3", "4", "5"] and info.dist_factor == 1.5


def coded_line(codec, n, seed=3):
    rng = np.random.default_rng(seed)
    distances = rng.integers(-1000, 300_000, n, dtype=np.int32)
    phases = rng.integers(0, 65_536, (n, 5), dtype=np.int32)
    return distances, phases, codec.code_points(distances, phases)


@pytest.mark.parametrize("mode", [0, 1, 2])
def test_decode_points_gives_the_scalar_decodings_bit_for_bit(mode):
    info = orxbase.ScanPtCodeInfo(sensor_mode=mode)
    info.data_mode = mode
    codec = orxbase.ScanPtCodeInterf(info)
    codec.phase_ref_val = (100, 200, 300)
    line = coded_line(codec, 1001)[2]
    raw = codec.raw_points(line)
    for as_float, dtype in ((False, np.int32), (True, np.float64)):
        decoded = codec.decode_points(line, as_float=as_float)
        assert decoded["distance"].dtype == dtype and decoded["phases"].shape == (1001, 5)
        distances = [codec.decode_distance(int(d), as_float=as_float) for d in raw["distance"]]
        phases = [codec.decode_phases([int(v) for v in p], as_float=as_float) for p in raw["phases"]]
        assert np.array_equal(decoded["distance"], np.array(distances, dtype=dtype))
        assert np.array_equal(decoded["phases"], np.array(phases, dtype=dtype))


def test_coding_round_trips_in_data_mode_0():
    codec = orxbase.ScanPtCodeInterf(orxbase.ScanPtCodeInfo())
    distances, phases, line = coded_line(codec, 500)
    decoded = codec.decode_points(line)
    assert np.array_equal(decoded["distance"], distances)
    raw = codec.raw_points(line)
    assert np.array_equal(raw["value"], np.zeros(500)) and len(line) == 500 * orxbase.RAW_POINT_DTYPE.itemsize
    assert codec.code_distance(12345) == 12345 and codec.decode_distance(12345) == 12345
    # Sensor mode 0 has three phase channels: the factor of channels 3 and 4 is 0.
    assert codec.code_phases(codec.decode_phases((1, 2, 3, 4, 5))) == (1, 2, 3, 0, 0)


def test_decode_takes_any_buffer_even_one_off_the_points_boundary():
    codec = orxbase.ScanPtCodeInterf(orxbase.ScanPtCodeInfo())
    line = coded_line(codec, 64)[2]
    expected = codec.decode_points(line)["distance"]
    assert np.array_equal(codec.decode_points(bytearray(line))["distance"], expected)
    assert np.array_equal(codec.decode_points(memoryview(b"x" + line)[1:])["distance"], expected)
    assert np.array_equal(codec.decode_points(np.frombuffer(line, orxbase.RAW_POINT_DTYPE))["distance"], expected)
    assert codec.decode_points(b"")["distance"].shape == (0,)


def test_an_unknown_data_mode_gives_the_failure_result():
    info = orxbase.ScanPtCodeInfo()
    info.data_mode = 7
    codec = orxbase.ScanPtCodeInterf(info)
    assert codec.decode_points(bytes(20 * 3)) is None
    assert codec.decode_distance(5) is None and codec.code_distance(5) is None
    assert codec.code_points(np.zeros(2, np.int32), np.zeros((2, 5), np.int32)) is None


@pytest.mark.parametrize("call, error, text", [
    (lambda c: c.decode_points(bytes(21)), ValueError, "20 bytes"),
    (lambda c: c.decode_points([1, 2, 3]), TypeError, "buffer"),
    (lambda c: c.code_points(np.zeros(2, np.int64), np.zeros((2, 5), np.int32)), TypeError, "int32"),
    (lambda c: c.code_points(np.zeros(2, np.int32), np.zeros((2, 4), np.int32)), ValueError, r"\(2, 5\)"),
    (lambda c: c.code_points(np.zeros((2, 2), np.int32), np.zeros((2, 5), np.int32)), ValueError, "one-dim"),
    (lambda c: c.decode_phases((1, 2, 3)), TypeError, "5 numbers"),
    (lambda c: c.decode_phases((1, 2, 3, 4, 70000)), ValueError, "65535"),
    (lambda c: c.decode_distance(2**31), ValueError, "2147483647"),
    (lambda c: orxbase.ScanPtCodeInterf(None), TypeError, "ScanPtCodeInfo"),
])
def test_bad_arguments_raise(call, error, text):
    codec = orxbase.ScanPtCodeInterf(orxbase.ScanPtCodeInfo())
    with pytest.raises(error, match=text):
        call(codec)
