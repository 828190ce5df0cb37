"""The angle geometry: every vectorised conversion gives, element by
element, the bits of the C++ call that its scalar form makes; bad arguments
raise TypeError or ValueError."""
import math

import numpy as np
import pytest

import orxbase

MIRROR_TERMS = [(2.0e-5, 1.0, 0.3), (1.0e-5, 2.0, -1.1), (4.0e-6, 3.0, 0.7)]
HORIZONTAL_TERMS = [(8.0e-7, 1.0, 0.2), (3.0e-7, 2.0, 1.4)]

MAPPERS = {
    "homogen 40000": lambda: orxbase.EncoderAngleMapperHomogen(40000),
    "homogen 0 (as 10)": lambda: orxbase.EncoderAngleMapperHomogen(0),
    "calibrated 40000": lambda: orxbase.EncoderAngleMapperCalib(40000, MIRROR_TERMS),
    # Above the size of a full angle table: the interpolated one.
    "calibrated 1978368": lambda: orxbase.EncoderAngleMapperCalib(1978368, HORIZONTAL_TERMS),
    "calibrated, no terms": lambda: orxbase.EncoderAngleMapperCalib(1000),
}


def same_bits(vector, scalars, dtype):
    expected = np.array(scalars, dtype=dtype)
    assert vector.dtype == dtype and vector.shape == expected.shape
    width = np.uint64 if dtype == np.float64 else np.uint32
    assert np.array_equal(vector.view(width), expected.view(width))


def indices_for(n):
    edges = [0, 1, n - 1, n, n + 1, 2 * n - 1, 2 * n, 2**31 - 1, 2**31, 2**32 - 1]
    return np.concatenate([np.arange(0, n, max(1, n // 997)), np.array(edges)]).astype(np.uint32)


def angles():
    return np.concatenate([np.linspace(-2 * math.pi, 4 * math.pi, 2003),
                           [0.0, -0.0, math.pi, 2 * math.pi, 1e-300, np.nan, np.inf, -np.inf]])


@pytest.mark.parametrize("name", MAPPERS)
def test_mapper_conversions_are_the_scalar_calls_bit_for_bit(name):
    mapper = MAPPERS[name]()
    idx = indices_for(mapper.get_encoder_pulses_per_revolution())
    same_bits(mapper.alpha_from_encoder_index(idx), [mapper.alpha_from_encoder_index(int(i)) for i in idx], np.float64)
    a = angles()
    same_bits(mapper.encoder_index_from_alpha(a), [mapper.encoder_index_from_alpha(float(x)) for x in a], np.uint32)


def test_mapper_values_are_the_libraries():
    even = orxbase.EncoderAngleMapperHomogen(40000)
    step = 2 * math.pi / 40000
    assert even.get_angle_step() == pytest.approx(step)
    assert even.alpha_from_encoder_index(0) == pytest.approx(0.5 * step)
    assert even.encoder_index_from_alpha(0.5 * step) == 0
    calib = orxbase.EncoderAngleMapperCalib(40000, MIRROR_TERMS)
    assert calib.get_calib_params() == MIRROR_TERMS
    assert calib.get_max_deviation() == pytest.approx(3.4e-5)
    idx = np.arange(40000, dtype=np.uint32)
    assert np.array_equal(calib.encoder_index_from_alpha(calib.alpha_from_encoder_index(idx)), idx)


def test_vectorised_conversions_keep_the_shape_and_take_strided_views():
    mapper = orxbase.EncoderAngleMapperCalib(40000, MIRROR_TERMS)
    idx = np.arange(24, dtype=np.uint32).reshape(2, 3, 4)
    out = mapper.alpha_from_encoder_index(idx)
    assert out.shape == (2, 3, 4)
    strided = np.arange(100, dtype=np.uint32)[::7]
    assert np.array_equal(mapper.alpha_from_encoder_index(strided),
                          mapper.alpha_from_encoder_index(np.ascontiguousarray(strided)))
    assert mapper.alpha_from_encoder_index(np.array([], dtype=np.uint32)).shape == (0,)


def scanner(subsample):
    hw = orxbase.ScannerHW()
    assert hw.set_mirror_encoder_calib(orxbase.EncoderAngleMapperCalib(40000, MIRROR_TERMS))
    hw.set_trigger_subsample(subsample)
    hw.set_settings({"trigger_offset": 0.0005})
    return hw


@pytest.mark.parametrize("subsample", [5, 8, 10])
@pytest.mark.parametrize("half", [orxbase.FIRST_HALF, orxbase.SECOND_HALF])
def test_row_converter_conversions_are_the_scalar_calls_bit_for_bit(subsample, half):
    converter = scanner(subsample).get_row_to_theta_converter()
    size = converter.size_of_scanline()
    assert converter.get_subsampling() == subsample
    rows = np.concatenate([np.arange(size // 2 + 3), [2**32 - 1]]).astype(np.uint32)
    same_bits(converter.theta_from_row(rows, half), [converter.theta_from_row(int(r), half) for r in rows], np.float64)
    thetas = np.concatenate([np.linspace(-math.pi, 2 * math.pi, 3001), [np.nan, np.inf]])
    same_bits(converter.nearest_row_from_theta(thetas, half),
              [converter.nearest_row_from_theta(float(t), half) for t in thetas], np.uint32)
    # The nearest row of a row's theta is the row itself.
    inner = np.arange(size // 2 - 1, dtype=np.uint32)
    assert np.array_equal(converter.nearest_row_from_theta(converter.theta_from_row(inner, half), half), inner)


def test_a_row_converter_made_from_python_is_the_scanners():
    hw = scanner(8)
    own = hw.get_row_to_theta_converter()
    made = orxbase.ScanDataRowToThetaConverter(
        hw.get_mirror_encoder_calib(), (own.get_encoder_index_of_first_row(0), own.get_encoder_index_of_first_row(1)),
        8, 0.0005, 1)
    rows = np.arange(2500, dtype=np.uint32)
    for half in (0, 1):
        assert np.array_equal(made.theta_from_row(rows, half), own.theta_from_row(rows, half))
        assert made.row_from_scan_line_index(made.scan_line_index_from_row(7, half)) == (7, half)


def test_horizontal_conversions_are_the_scalar_calls_bit_for_bit():
    converter = orxbase.HorizontalAngleConverter(orxbase.EncoderAngleMapperCalib(1978368, HORIZONTAL_TERMS))
    positions = np.concatenate([np.linspace(-10, 2**21 + 10, 4001), [0.25, 1048576.5, 2**20 + 1, np.nan]])
    same_bits(converter.angle_from_encoder_index(positions),
              [converter.angle_from_encoder_index(float(p)) for p in positions], np.float64)
    a = angles()
    same_bits(converter.encoder_index_from_angle(a), [converter.encoder_index_from_angle(float(x)) for x in a],
              np.float64)
    start, increment, angle, angle_increment = converter.compute_scan_half_angles(1000.0, 2000.0, 0, 1, 1)
    # A step is the half sweep; the half starts in the middle of the sweep.
    assert (start, increment) == (1500.0, 500.0) and angle_increment > 0


@pytest.mark.parametrize("call, error, text", [
    (lambda m, c: m.alpha_from_encoder_index(np.arange(3)), TypeError, "uint32"),
    (lambda m, c: m.alpha_from_encoder_index(np.arange(3, dtype=np.float64)), TypeError, "uint32"),
    (lambda m, c: m.alpha_from_encoder_index([1, 2]), TypeError, "NumPy array of uint32"),
    (lambda m, c: m.alpha_from_encoder_index(-1), ValueError, "0 ... 4294967295"),
    (lambda m, c: m.alpha_from_encoder_index(2**32), ValueError, "0 ... 4294967295"),
    (lambda m, c: m.encoder_index_from_alpha(np.zeros(3, dtype=np.float32)), TypeError, "float64"),
    (lambda m, c: m.encoder_index_from_alpha("1.0"), TypeError, "float"),
    (lambda m, c: c.theta_from_row(np.arange(3, dtype=np.uint32), 2), ValueError, "half"),
    (lambda m, c: c.theta_from_row(1, -1), ValueError, "half"),
    (lambda m, c: c.nearest_row_from_theta(np.zeros(2, dtype=np.int32), 0), TypeError, "float64"),
    (lambda m, c: orxbase.EncoderAngleMapperHomogen(-5), ValueError, "pulses_per_revolution"),
    (lambda m, c: orxbase.EncoderAngleMapperCalib(100, [(1.0, 2.0)]), ValueError, "3 values"),
    (lambda m, c: orxbase.EncoderAngleMapperCalib(100, [(1.0, "a", 0.0)]), TypeError, "frequency"),
    (lambda m, c: orxbase.ScanDataRowToThetaConverter(None), TypeError, "mapper"),
    (lambda m, c: orxbase.ScanDataRowToThetaConverter(m, (1, 2, 3)), TypeError, "pair"),
    (lambda m, c: orxbase.HorizontalAngleConverter(None), TypeError, "mapper"),
])
def test_bad_arguments_raise_with_a_message_that_names_them(call, error, text):
    mapper = orxbase.EncoderAngleMapperHomogen(40000)
    converter = orxbase.ScanDataRowToThetaConverter(mapper, (19999, 20000), 8)
    with pytest.raises(error, match=text):
        call(mapper, converter)
