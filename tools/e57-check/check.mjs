// Reads an orxscan simulate run's scan.e57 with web-e57, an independent
// reader of the format (a WebAssembly build of a Rust E57 library), and
// holds it against the run's scan.ply and reflectance.png:
//
//   node check.mjs <folder holding node_modules/web-e57> <run folder>
//
// The reader decodes every point (checksums, packets, bit-packed fields)
// and hands out the file's XML. What is checked: one data3D scan, gridded
// (rowIndex and columnIndex in its records, index bounds), posed; its
// valid points as many as the PLY's, with the same extent, in the XML's
// cartesianBounds too; an images2D entry of the scan with a spherical
// representation whose PNG blob is the run's reflectance.png, of the size
// the XML gives. Exit status 0 when all holds, 1 with a line a fault.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packages, run] = process.argv.slice(2);
if (!packages || !run) {
  console.error('usage: node check.mjs <folder with node_modules/web-e57> <run folder>');
  process.exit(2);
}

// The package is an ES module that imports its .wasm file, which Node
// loads only with an experimental flag: it is instantiated here instead.
const pkg = join(packages, 'node_modules', 'web-e57');
const glue = await import(pathToFileURL(join(pkg, 'e57_bg.js')).href);
const { instance } = await WebAssembly.instantiate(readFileSync(join(pkg, 'e57_bg.wasm')), { './e57_bg.js': glue });
glue.__wbg_set_wasm(instance.exports);

const faults = [];
const expect = (ok, what) => {
  if (!ok) faults.push(what);
  return ok;
};

const e57 = new Uint8Array(readFileSync(join(run, 'scan.e57')));
let xml, xyz;
try {
  xml = glue.convertE57(e57, 'XML');
  xyz = glue.convertE57(e57, 'XYZ');
} catch (e) {
  console.error(`FAIL: web-e57 cannot read scan.e57: ${e && e.message ? e.message : e}`);
  process.exit(1);
}

// --- the XML, as the reader found it ---
const children = (text, tag) => {
  const out = [];
  const re = new RegExp(`<${tag}\\b[^>]*?(/>|>([\\s\\S]*?)</${tag}>)`, 'g');
  for (let m; (m = re.exec(text)) !== null; ) out.push({ whole: m[0], body: m[2] ?? '' });
  return out;
};
const one = (text, tag) => children(text, tag)[0];
const attribute = (element, name) => {
  const m = element.whole.match(new RegExp(`^<[^>]*\\b${name}="([^"]*)"`));
  return m ? m[1] : undefined;
};
const value = (text, tag) => {
  const e = one(text, tag);
  return e ? e.body.replace(/^<!\[CDATA\[|\]\]>$/g, '').trim() : undefined;
};

const data3D = one(xml, 'data3D');
const scans = data3D ? children(data3D.body, 'vectorChild').filter((c) => /<points\b/.test(c.body)) : [];
expect(scans.length === 1, `data3D holds ${scans.length} scans, not one`);
const scan = scans[0]?.body ?? '';
const points = one(scan, 'points');
const prototype = points ? one(points.body, 'prototype') : undefined;
for (const field of ['rowIndex', 'columnIndex', 'cartesianX', 'cartesianY', 'cartesianZ', 'cartesianInvalidState'])
  expect(prototype && one(prototype.body, field), `the scan's records have no ${field}`);
const index = one(scan, 'indexBounds');
expect(index && value(index.body, 'rowMaximum') !== undefined && value(index.body, 'columnMaximum') !== undefined,
  'the scan has no indexBounds');
const pose = one(scan, 'pose');
expect(pose && one(pose.body, 'rotation') && one(pose.body, 'translation'), 'the scan has no pose');
if (pose) {
  const q = ['w', 'x', 'y', 'z'].map((k) => Number(value(one(pose.body, 'rotation')?.body ?? '', k)));
  expect(Math.abs(Math.hypot(...q) - 1) < 1e-9, `the pose's rotation is no unit quaternion: ${q}`);
}
const records = points ? Number(attribute(points, 'recordCount')) : NaN;

// --- the points the reader decoded, against the PLY ---
const lines = xyz.split('\n').filter((l) => l.length > 0);
const extent = () => ({ n: 0, lo: [Infinity, Infinity, Infinity], hi: [-Infinity, -Infinity, -Infinity] });
const add = (b, x, y, z) => {
  b.n++;
  [x, y, z].forEach((v, k) => {
    if (v < b.lo[k]) b.lo[k] = v;
    if (v > b.hi[k]) b.hi[k] = v;
  });
};
const fromE57 = extent();
for (const l of lines) {
  const f = l.split(' ');
  add(fromE57, Number(f[0]), Number(f[1]), Number(f[2]));
}
const ply = readFileSync(join(run, 'scan.ply'));
const end = ply.indexOf('end_header\n');
const head = ply.subarray(0, end).toString('latin1');
const vertices = Number(head.match(/element vertex (\d+)/)?.[1]);
const body = ply.subarray(end + 'end_header\n'.length);
const floats = new Float32Array(body.buffer.slice(body.byteOffset, body.byteOffset + body.length));
const fromPly = extent();
for (let i = 0; i + 3 < floats.length; i += 4) add(fromPly, floats[i], floats[i + 1], floats[i + 2]);
expect(fromPly.n === vertices, `scan.ply holds ${fromPly.n} points, its header says ${vertices}`);
expect(fromE57.n === fromPly.n, `web-e57 reads ${fromE57.n} valid points, scan.ply holds ${fromPly.n}`);
expect(fromE57.n <= records, `web-e57 reads ${fromE57.n} valid points of ${records} records`);
const same = (a, b) => a.lo.every((v, k) => v === b.lo[k]) && a.hi.every((v, k) => v === b.hi[k]);
expect(same(fromE57, fromPly), `the extent differs: E57 ${JSON.stringify(fromE57)}, PLY ${JSON.stringify(fromPly)}`);
const bounds = one(scan, 'cartesianBounds');
if (expect(bounds, 'the scan has no cartesianBounds')) {
  const b = { lo: ['x', 'y', 'z'].map((a) => Number(value(bounds.body, `${a}Minimum`))),
              hi: ['x', 'y', 'z'].map((a) => Number(value(bounds.body, `${a}Maximum`))) };
  expect(same(b, fromPly), `cartesianBounds ${JSON.stringify(b)} are not the PLY's extent`);
}

// --- the panorama ---
const images = one(xml, 'images2D');
const image = images ? children(images.body, 'vectorChild')[0]?.body : undefined;
const spherical = image ? one(image, 'sphericalRepresentation') : undefined;
if (expect(spherical, 'no images2D entry with a sphericalRepresentation')) {
  const guid = value(scan, 'guid');
  expect(value(image, 'associatedData3DGuid') === guid, 'the image is not associated with the scan');
  const blob = one(spherical.body, 'pngImage');
  const width = Number(value(spherical.body, 'imageWidth'));
  const height = Number(value(spherical.body, 'imageHeight'));
  expect(Number(value(spherical.body, 'pixelWidth')) > 0 && Number(value(spherical.body, 'pixelHeight')) > 0,
    'the spherical image has no pixel sizes');
  if (expect(blob, 'the spherical image has no pngImage blob')) {
    // A blob's bytes follow its 16-byte section header in the logical
    // stream: 1020 bytes of every 1024-byte page, the last four its checksum.
    const offset = Number(attribute(blob, 'fileOffset'));
    const length = Number(attribute(blob, 'length'));
    const logical = Math.floor(offset / 1024) * 1020 + (offset % 1024) + 16;
    const bytes = Buffer.alloc(length);
    for (let done = 0; done < length; ) {
      const at = logical + done;
      const physical = Math.floor(at / 1020) * 1024 + (at % 1020);
      const take = Math.min(length - done, 1020 - (at % 1020));
      Buffer.from(e57.buffer, e57.byteOffset + physical, take).copy(bytes, done);
      done += take;
    }
    const png = readFileSync(join(run, 'reflectance.png'));
    expect(bytes.equals(png), `the pngImage blob (${length} bytes) is not reflectance.png (${png.length} bytes)`);
    expect(bytes.length > 24 && bytes.readUInt32BE(16) === width && bytes.readUInt32BE(20) === height,
      `the PNG's size is not the image's ${width} x ${height}`);
  }
}

if (faults.length > 0) {
  for (const f of faults) console.log(`FAIL: ${f}`);
  process.exit(1);
}
console.log(`web-e57 reads scan.e57: one gridded, posed scan of ${records} records, ${fromE57.n} valid points ` +
  `as in scan.ply, extent x ${fromE57.lo[0]}..${fromE57.hi[0]} y ${fromE57.lo[1]}..${fromE57.hi[1]} ` +
  `z ${fromE57.lo[2]}..${fromE57.hi[2]}; its panorama is reflectance.png`);
