#!/usr/bin/env python3
"""Builds the sandbox's map data: a PMTiles (version 3) archive of vector tiles and the sprite
sheet of the sandbox's map style.

Land and country borders come from Natural Earth (the world-atlas TopoJSON files of its npm
package: 1:50m for zooms 0-5, 1:10m above); around the seeded restaurant in Kadıköy a street grid
with Turkish street names, two parks, neighbourhood names and the restaurant itself are generated.
Zooms 0-5 cover the world, 6-7 Turkey, 8-9 the Marmara region, 10-12 İstanbul and 13-14 Kadıköy;
the map layer over-zooms beyond. Python's standard library only.

    make_sandbox_map.py WORLD_ATLAS_DIR OUTPUT_DIR
"""

import gzip
import json
import math
import os
import struct
import sys
import zlib

EXTENT = 4096
BUFFER = 256  # tile units around each tile kept for lines and polygon edges
MAX_LAT = 85.0511287798066
RESTAURANT = (40.9871, 29.0267)  # the seeded restaurant (latitude, longitude)

# Regions by their deepest zoom: (min lon, min lat, max lon, max lat).
REGIONS = [
    (14, (28.96, 40.955, 29.10, 41.03)),  # Kadıköy and the facing shore
    (12, (28.75, 40.85, 29.35, 41.20)),  # İstanbul
    (9, (26.5, 39.8, 31.0, 41.8)),  # Marmara
    (7, (25.5, 35.5, 45.0, 42.5)),  # Turkey
]
WORLD_MAX_ZOOM = 5


# ---- projection (unit square: x east, y south) ----

def project(lon, lat):
    lat = max(-MAX_LAT, min(MAX_LAT, lat))
    x = (lon + 180.0) / 360.0
    s = math.sin(math.radians(lat))
    y = 0.5 - math.log((1 + s) / (1 - s)) / (4 * math.pi)
    return (x, y)


def box_of_region(region):
    lon0, lat0, lon1, lat1 = region
    x0, y1 = project(lon0, lat0)
    x1, y0 = project(lon1, lat1)
    return (x0, y0, x1, y1)


REGION_BOXES = [(z, box_of_region(r)) for z, r in REGIONS]


def tile_box(z, x, y, buffer_units=0):
    n = 1 << z
    pad = buffer_units / EXTENT / n
    return (x / n - pad, y / n - pad, (x + 1) / n + pad, (y + 1) / n + pad)


def boxes_meet(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def max_zoom_for(box):
    for z, region in REGION_BOXES:
        if boxes_meet(box, region):
            return z
    return WORLD_MAX_ZOOM


# ---- TopoJSON ----

def read_topology(path):
    with open(path, encoding="utf-8") as f:
        topology = json.load(f)
    scale = topology["transform"]["scale"]
    translate = topology["transform"]["translate"]
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append(project(x * scale[0] + translate[0], y * scale[1] + translate[1]))
        arcs.append(points)
    return topology, arcs


def ring_of(arcs, indexes):
    ring = []
    for index in indexes:
        points = arcs[index] if index >= 0 else list(reversed(arcs[~index]))
        ring.extend(points if not ring else points[1:])
    return ring


def polygons_of(geometry, arcs):
    kind = geometry.get("type")
    if kind == "Polygon":
        return [[ring_of(arcs, r) for r in geometry["arcs"]]]
    if kind == "MultiPolygon":
        return [[ring_of(arcs, r) for r in polygon] for polygon in geometry["arcs"]]
    if kind == "GeometryCollection":
        out = []
        for g in geometry["geometries"]:
            out.extend(polygons_of(g, arcs))
        return out
    return []


def arc_indexes(geometry):
    kind = geometry.get("type")
    if kind == "Polygon":
        return {i if i >= 0 else ~i for ring in geometry["arcs"] for i in ring}
    if kind == "MultiPolygon":
        return {i if i >= 0 else ~i for polygon in geometry["arcs"] for ring in polygon for i in ring}
    return set()


def borders_of(topology, arcs):
    """Arcs shared by two countries: the land borders."""
    users = {}
    for geometry in topology["objects"]["countries"]["geometries"]:
        for index in arc_indexes(geometry):
            users[index] = users.get(index, 0) + 1
    return [arcs[i] for i, count in users.items() if count >= 2]


# ---- clipping ----

def clip_ring(ring, box):
    x0, y0, x1, y1 = box
    for edge in range(4):
        if len(ring) < 3:
            return []
        out = []
        prev = ring[-1]

        def inside(p):
            return (p[0] >= x0, p[0] <= x1, p[1] >= y0, p[1] <= y1)[edge]

        def cross(a, b):
            if edge < 2:
                ex = x0 if edge == 0 else x1
                t = (ex - a[0]) / (b[0] - a[0])
                return (ex, a[1] + (b[1] - a[1]) * t)
            ey = y0 if edge == 2 else y1
            t = (ey - a[1]) / (b[1] - a[1])
            return (a[0] + (b[0] - a[0]) * t, ey)

        prev_in = inside(prev)
        for p in ring:
            p_in = inside(p)
            if p_in != prev_in:
                out.append(cross(prev, p))
            if p_in:
                out.append(p)
            prev, prev_in = p, p_in
        ring = out
    return ring if len(ring) >= 3 else []


def clip_line(line, box):
    x0, y0, x1, y1 = box
    runs = []
    run = []
    for a, b in zip(line, line[1:]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        t0, t1 = 0.0, 1.0
        ok = True
        for p, q in ((-dx, a[0] - x0), (dx, x1 - a[0]), (-dy, a[1] - y0), (dy, y1 - a[1])):
            if p == 0:
                if q < 0:
                    ok = False
                    break
                continue
            r = q / p
            if p < 0:
                if r > t1:
                    ok = False
                    break
                t0 = max(t0, r)
            else:
                if r < t0:
                    ok = False
                    break
                t1 = min(t1, r)
        if not ok or t1 <= t0:
            if len(run) >= 2:
                runs.append(run)
            run = []
            continue
        start = (a[0] + t0 * dx, a[1] + t0 * dy)
        end = (a[0] + t1 * dx, a[1] + t1 * dy)
        if not run or t0 > 0:
            if len(run) >= 2:
                runs.append(run)
            run = [start]
        run.append(end)
        if t1 < 1:
            runs.append(run)
            run = []
    if len(run) >= 2:
        runs.append(run)
    return runs


def bbox_of(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


class Feature:
    __slots__ = ("layer", "kind", "parts", "props", "minzoom", "box")

    def __init__(self, layer, kind, parts, props, minzoom=0):
        self.layer = layer
        self.kind = kind  # "polygon" (parts: rings), "line" (parts: lines), "point" (parts: [[p]])
        self.parts = parts
        self.props = props
        self.minzoom = minzoom
        self.box = bbox_of([p for part in parts for p in part])


def clip_feature(feature, box):
    if not boxes_meet(feature.box, box) and feature.kind != "point":
        return None
    if feature.kind == "point":
        p = feature.parts[0][0]
        return feature if box[0] <= p[0] <= box[2] and box[1] <= p[1] <= box[3] else None
    fb = feature.box
    if fb[0] >= box[0] and fb[2] <= box[2] and fb[1] >= box[1] and fb[3] <= box[3]:
        return feature
    if feature.kind == "polygon":
        rings = []
        for i, ring in enumerate(feature.parts):
            cut = clip_ring(ring, box)
            if cut:
                rings.append(cut)
            elif i == 0:
                return None
        return Feature(feature.layer, "polygon", rings, feature.props, feature.minzoom) if rings else None
    parts = []
    for line in feature.parts:
        parts.extend(clip_line(line, box))
    return Feature(feature.layer, "line", parts, feature.props, feature.minzoom) if parts else None


# ---- vector tile encoding ----

def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def zigzag(value):
    return (value << 1) ^ (value >> 31)


def field(number, wire, payload):
    key = varint((number << 3) | wire)
    if wire == 2:
        return key + varint(len(payload)) + payload
    return key + payload


def packed(number, values):
    return field(number, 2, b"".join(varint(v) for v in values))


def signed_area(ring):
    return sum(ring[i][0] * ring[(i + 1) % len(ring)][1] - ring[(i + 1) % len(ring)][0] * ring[i][1] for i in range(len(ring)))


def quantized(points, z, x, y):
    n = 1 << z
    out = []
    for px, py in points:
        q = (int(round((px * n - x) * EXTENT)), int(round((py * n - y) * EXTENT)))
        if not out or out[-1] != q:
            out.append(q)
    return out


def geometry_commands(kind, parts):
    commands = []
    cx = cy = 0
    for part in parts:
        commands.append(1 | (1 << 3))
        commands += [zigzag(part[0][0] - cx), zigzag(part[0][1] - cy)]
        cx, cy = part[0]
        if len(part) > 1:
            commands.append(2 | ((len(part) - 1) << 3))
            for px, py in part[1:]:
                commands += [zigzag(px - cx), zigzag(py - cy)]
                cx, cy = px, py
        if kind == "polygon":
            commands.append(7 | (1 << 3))
    return commands


def encode_value(value):
    if isinstance(value, bool):
        return field(7, 0, varint(1 if value else 0))
    if isinstance(value, int):
        return field(6, 0, varint(zigzag(value) & 0xFFFFFFFFFFFFFFFF))
    if isinstance(value, float):
        return field(3, 1, struct.pack("<d", value))
    return field(1, 2, str(value).encode("utf-8"))


def encode_tile(z, x, y, features):
    layers = {}
    for feature in features:
        if feature.minzoom > z:
            continue
        if feature.kind == "point":
            parts = [quantized(feature.parts[0], z, x, y)]
        elif feature.kind == "line":
            parts = [q for q in (quantized(line, z, x, y) for line in feature.parts) if len(q) >= 2]
        else:
            parts = []
            for i, ring in enumerate(feature.parts):
                q = quantized(ring, z, x, y)
                if len(q) > 1 and q[0] == q[-1]:
                    q.pop()
                if len(q) < 3 or signed_area(q) == 0:
                    if i == 0:
                        break
                    continue
                outer = i == 0
                if (signed_area(q) > 0) != outer:
                    q.reverse()
                parts.append(q)
        if not parts:
            continue
        layers.setdefault(feature.layer, []).append((feature, parts))
    if not layers:
        return None
    tile = b""
    for name in sorted(layers):
        keys, values, key_index, value_index = [], [], {}, {}
        features = b""
        for feature, parts in layers[name]:
            tags = []
            for k, v in feature.props.items():
                if k not in key_index:
                    key_index[k] = len(keys)
                    keys.append(k)
                vk = (type(v).__name__, v)
                if vk not in value_index:
                    value_index[vk] = len(values)
                    values.append(v)
                tags += [key_index[k], value_index[vk]]
            kind = {"point": 1, "line": 2, "polygon": 3}[feature.kind]
            body = (packed(2, tags) if tags else b"") + field(3, 0, varint(kind)) + packed(4, geometry_commands(feature.kind, parts))
            features += field(2, 2, body)
        layer = field(15, 0, varint(2)) + field(1, 2, name.encode("utf-8")) + features
        layer += b"".join(field(3, 2, k.encode("utf-8")) for k in keys)
        layer += b"".join(field(4, 2, encode_value(v)) for v in values)
        layer += field(5, 0, varint(EXTENT))
        tile += field(3, 2, layer)
    return tile


# ---- the generated city ----

STREETS = [
    "Lale", "Papatya", "Menekşe", "Gül", "Çınar", "Ihlamur", "Akasya", "Zambak", "Nergis", "Sümbül", "Karanfil", "Begonya",
    "Şair Nefi", "Kırkahvesi", "Yasa", "Dumlupınar", "Şifa", "Mühürdar", "Leylak", "Manolya", "Orkide", "Yasemin", "Ortanca",
    "Kumsal", "Yelken", "Martı", "Dalgıç", "Pınar", "Çeşme", "Bostan", "Fındık", "İncir", "Dut", "Erik", "Ayva", "Nar",
]
AVENUES = ["Moda", "Bahariye", "Söğütlüçeşme", "General Asım Gündüz", "Rıhtım", "Kuşdili", "Bağdat", "Mühürdar", "Recaizade",
           "Halitağa", "Serasker", "Altıyol"]


def point_in_polygons(p, polygons):
    inside = False
    for polygon in polygons:
        for ring in polygon:
            j = len(ring) - 1
            for i in range(len(ring)):
                xi, yi = ring[i]
                xj, yj = ring[j]
                if (yi > p[1]) != (yj > p[1]) and p[0] < (xj - xi) * (p[1] - yi) / (yj - yi) + xi:
                    inside = not inside
                j = i
    return inside


# The Asian shore from Harem past Kadıköy, Moda and Kalamış to Fenerbahçe, traced by hand: the
# 1:10m coastline is a few hundred metres off here and would put the restaurant in the sea.
KADIKOY_SHORE = [
    (41.0150, 29.0700), (41.0150, 29.0085), (41.0120, 29.0080), (41.0060, 29.0110), (41.0000, 29.0150), (40.9960, 29.0195),
    (40.9920, 29.0222), (40.9870, 29.0226), (40.9830, 29.0218), (40.9795, 29.0220), (40.9776, 29.0245), (40.9788, 29.0298),
    (40.9772, 29.0338), (40.9742, 29.0352), (40.9702, 29.0342), (40.9662, 29.0360), (40.9640, 29.0396), (40.9658, 29.0440),
    (40.9700, 29.0475), (40.9700, 29.0700),
]


def shore_polygon():
    return [[project(lon, lat) for lat, lon in KADIKOY_SHORE]]


def city_features(land):
    lat0, lon0 = RESTAURANT
    land = land + [shore_polygon()]
    area = box_of_region((lon0 - 0.03, lat0 - 0.022, lon0 + 0.03, lat0 + 0.022))
    nearby = []
    for polygon in land:
        cut = [clip_ring(r, area) for r in polygon]
        if cut and cut[0]:
            nearby.append([r for r in cut if r])

    def on_land(lat, lon):
        return point_in_polygons(project(lon, lat), nearby)

    features = []
    # A grid turned 14 degrees, 110 m between streets, centred on the restaurant.
    angle = math.radians(14)
    step_lat = 0.00099
    step_lon = step_lat / math.cos(math.radians(lat0))
    count = 26

    def node(i, j):
        u, v = i * step_lon, j * step_lat
        return (lat0 + (-u * math.sin(angle) * math.cos(math.radians(lat0)) + v * math.cos(angle)),
                lon0 + (u * math.cos(angle) + v * math.sin(angle) / math.cos(math.radians(lat0))))

    names = iter(STREETS * 4)
    avenues = iter(AVENUES * 4)
    for axis in (0, 1):
        for a in range(-count // 2, count // 2 + 1):
            primary = a % 4 == 0
            name = (next(avenues) + " Caddesi") if primary else (next(names) + " Sokak")
            run = []
            for b in range(-count // 2, count // 2 + 1):
                lat, lon = node(a, b) if axis == 0 else node(b, a)
                if on_land(lat, lon):
                    run.append(project(lon, lat))
                    continue
                if len(run) >= 2:
                    features.append(Feature("road", "line", [run], {"class": "primary" if primary else "minor", "name": name},
                                            11 if primary else 12))
                run = []
            if len(run) >= 2:
                features.append(Feature("road", "line", [run], {"class": "primary" if primary else "minor", "name": name},
                                        11 if primary else 12))

    # The coast road round the Moda headland: a winding street whose name bends along it.
    coast = [(40.9868, 29.0238), (40.9846, 29.0234), (40.9826, 29.0230), (40.9808, 29.0234), (40.9797, 29.0246),
             (40.9794, 29.0264), (40.9796, 29.0284), (40.9796, 29.0303), (40.9788, 29.0322), (40.9778, 29.0343),
             (40.9760, 29.0353), (40.9740, 29.0362), (40.9716, 29.0358)]
    features.append(Feature("road", "line", [[project(lon, lat) for lat, lon in coast]],
                            {"class": "primary", "name": "Moda Sahil Yolu"}, 11))

    def block(lat, lon, dlat, dlon):
        return [project(lon - dlon, lat - dlat), project(lon + dlon, lat - dlat), project(lon + dlon, lat + dlat),
                project(lon - dlon, lat + dlat)]

    for name, lat, lon in (("Yoğurtçu Parkı", 40.9858, 29.0333), ("Fenerbahçe Parkı", 40.9712, 29.0386),
                           ("Moda Sahil Parkı", 40.9815, 29.0240)):
        if on_land(lat, lon):
            features.append(Feature("park", "polygon", [block(lat, lon, 0.0011, 0.0016)], {"name": name}, 12))
    for name, kind, lat, lon, minzoom in (
            ("İstanbul", "city", 41.0082, 28.9784, 5), ("Kadıköy", "suburb", 40.9903, 29.0290, 10),
            ("Üsküdar", "suburb", 41.0250, 29.0150, 10), ("Beşiktaş", "suburb", 41.0430, 29.0070, 10),
            ("Fatih", "suburb", 41.0186, 28.9490, 10), ("Moda", "neighbourhood", 40.9830, 29.0250, 13),
            ("Caferağa", "neighbourhood", 40.9885, 29.0260, 13), ("Osmanağa", "neighbourhood", 40.9920, 29.0320, 13),
            ("Rasimpaşa", "neighbourhood", 40.9960, 29.0250, 13), ("Fenerbahçe", "neighbourhood", 40.9700, 29.0400, 13)):
        features.append(Feature("place", "point", [[project(lon, lat)]], {"name": name, "class": kind}, minzoom))
    features.append(Feature("poi", "point", [[project(RESTAURANT[1], RESTAURANT[0])]],
                            {"name": "Sandbox Köfte Evi", "class": "restaurant"}, 14))
    return features


# ---- the tile pyramid ----

def build_tiles(low, high, city):
    """Tiles by (z, x, y): zooms 0-5 from the 1:50m features, 6 and above from the 1:10m ones."""
    tiles = {}

    def descend(z, x, y, features):
        data = encode_tile(z, x, y, features)
        if data:
            tiles[(z, x, y)] = data
        if z + 1 > 14:
            return
        for cx, cy in ((2 * x, 2 * y), (2 * x + 1, 2 * y), (2 * x, 2 * y + 1), (2 * x + 1, 2 * y + 1)):
            box = tile_box(z + 1, cx, cy)
            if max_zoom_for(box) < z + 1:
                continue
            source = high if z + 1 == WORLD_MAX_ZOOM + 1 else features
            buffered = tile_box(z + 1, cx, cy, BUFFER)
            clipped = [f for f in (clip_feature(f, buffered) for f in source) if f is not None]
            if clipped:
                descend(z + 1, cx, cy, clipped)

    descend(0, 0, 0, low + city)
    return tiles


# ---- PMTiles ----

def zxy_to_tile_id(z, x, y):
    d = 0
    s = (1 << z) // 2
    while s > 0:
        rx = 1 if x & s else 0
        ry = 1 if y & s else 0
        d += s * s * ((3 * rx) ^ ry)
        if ry == 0:
            if rx == 1:
                x = s - 1 - x
                y = s - 1 - y
            x, y = y, x
        s //= 2
    return ((1 << (2 * z)) - 1) // 3 + d


def encode_directory(entries):
    out = bytearray(varint(len(entries)))
    last = 0
    for tile_id, _, _ in entries:
        out += varint(tile_id - last)
        last = tile_id
    for _ in entries:
        out += varint(1)  # run length
    for _, _, length in entries:
        out += varint(length)
    for i, (_, offset, _) in enumerate(entries):
        follows = i > 0 and offset == entries[i - 1][1] + entries[i - 1][2]
        out += varint(0 if follows else offset + 1)
    return bytes(out)


def write_pmtiles(path, tiles, metadata, bounds, center):
    entries = []
    data = bytearray()
    for tile_id, bytes_ in sorted((zxy_to_tile_id(z, x, y), b) for (z, x, y), b in tiles.items()):
        packed_tile = gzip.compress(bytes_, mtime=0)
        entries.append((tile_id, len(data), len(packed_tile)))
        data += packed_tile
    root = gzip.compress(encode_directory(entries), mtime=0)
    leaves = b""
    if 127 + len(root) > 16384:
        # Leaf directories of 4,096 entries each, the root pointing at them.
        leaf_entries = []
        for i in range(0, len(entries), 4096):
            chunk = entries[i:i + 4096]
            leaf = gzip.compress(encode_directory(chunk), mtime=0)
            leaf_entries.append((chunk[0][0], len(leaves), len(leaf)))
            leaves += leaf
        out = bytearray(varint(len(leaf_entries)))
        last = 0
        for tile_id, _, _ in leaf_entries:
            out += varint(tile_id - last)
            last = tile_id
        out += b"".join(varint(0) for _ in leaf_entries)
        out += b"".join(varint(length) for _, _, length in leaf_entries)
        out += b"".join(varint(offset + 1) for _, offset, _ in leaf_entries)
        root = gzip.compress(bytes(out), mtime=0)
    meta = gzip.compress(json.dumps(metadata, ensure_ascii=False).encode("utf-8"), mtime=0)
    root_offset = 127
    meta_offset = root_offset + len(root)
    leaf_offset = meta_offset + len(meta)
    data_offset = leaf_offset + len(leaves)
    zooms = [z for z, _, _ in tiles]
    header = b"PMTiles" + bytes([3])
    header += struct.pack("<QQQQQQQQ", root_offset, len(root), meta_offset, len(meta), leaf_offset, len(leaves), data_offset, len(data))
    header += struct.pack("<QQQ", len(tiles), len(tiles), len(tiles))
    header += bytes([1, 2, 2, 1, min(zooms), max(zooms)])
    header += struct.pack("<iiii", *(int(round(v * 1e7)) for v in bounds))
    header += bytes([center[2]]) + struct.pack("<ii", int(round(center[1] * 1e7)), int(round(center[0] * 1e7)))
    assert len(header) == 127, len(header)
    with open(path + ".part", "wb") as f:
        f.write(header + root + meta + leaves + data)
    os.replace(path + ".part", path)


# ---- sprite sheet ----

def write_png(path, width, height, pixels):
    rows = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_sprites(folder):
    for ratio, suffix in ((1, ""), (2, "@2x")):
        pattern = 16 * ratio
        icon = 15 * ratio
        width, height = pattern + icon, max(pattern, icon)
        pixels = bytearray(width * height * 4)

        def put(x, y, rgba):
            i = (y * width + x) * 4
            pixels[i:i + 4] = bytes(rgba)

        # "park-pattern": grass green with darker dots every 8 units.
        for y in range(pattern):
            for x in range(pattern):
                dot = (x // ratio) % 8 in (2, 3) and (y // ratio) % 8 in (2, 3)
                put(x, y, (110, 168, 96, 255) if dot else (200, 226, 180, 255))
        # "restaurant": a round orange badge with a white fork.
        r = icon / 2
        for y in range(icon):
            for x in range(icon):
                dx, dy = x + 0.5 - r, y + 0.5 - r
                if dx * dx + dy * dy <= r * r:
                    fork = abs(dx) < 0.9 * ratio and abs(dy) < r * 0.6 or (abs(dy + r * 0.25) < 0.7 * ratio and abs(dx) < r * 0.45)
                    put(pattern + x, y, (255, 255, 255, 255) if fork else (232, 106, 45, 255))
        write_png(os.path.join(folder, "sprite%s.png" % suffix), width, height, pixels)
        index = {
            "park-pattern": {"x": 0, "y": 0, "width": pattern, "height": pattern, "pixelRatio": ratio},
            "restaurant": {"x": pattern, "y": 0, "width": icon, "height": icon, "pixelRatio": ratio},
        }
        with open(os.path.join(folder, "sprite%s.json" % suffix), "w", encoding="utf-8") as f:
            json.dump(index, f, indent=1)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    atlas, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    low_topology, low_arcs = read_topology(os.path.join(atlas, "countries-50m.json"))
    high_topology, high_arcs = read_topology(os.path.join(atlas, "countries-10m.json"))
    low_land = polygons_of(low_topology["objects"]["land"], low_arcs)
    high_land = polygons_of(high_topology["objects"]["land"], high_arcs)
    low = [Feature("land", "polygon", p, {}) for p in low_land if p and len(p[0]) >= 3]
    low += [Feature("boundary", "line", [a], {"admin_level": 2}, 1) for a in borders_of(low_topology, low_arcs) if len(a) >= 2]
    high = [Feature("land", "polygon", p, {}) for p in high_land if p and len(p[0]) >= 3]
    high += [Feature("boundary", "line", [a], {"admin_level": 2}, 1) for a in borders_of(high_topology, high_arcs) if len(a) >= 2]
    city = [Feature("land", "polygon", shore_polygon(), {})] + city_features(high_land)
    # From zoom 6 on, the city goes down with the finer data.
    high += city
    tiles = build_tiles(low, high, city)
    write_pmtiles(os.path.join(output, "kadikoy.pmtiles"), tiles,
                  {"name": "Velmora sandbox", "attribution": "Natural Earth", "vector_layers": [
                      {"id": name} for name in ("land", "boundary", "park", "road", "place", "poi")]},
                  (-180, -85.0511, 180, 85.0511), (RESTAURANT[0], RESTAURANT[1], 14))
    write_sprites(output)
    print("%d tiles, %d bytes" % (len(tiles), os.path.getsize(os.path.join(output, "kadikoy.pmtiles"))))


if __name__ == "__main__":
    main()
