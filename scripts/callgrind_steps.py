"""Per-step costs from the callgrind files of scripts/instructions.sh.

Each file counted only inside one step function; its cost is divided by the calls of that
function. The libraries' share is the inclusive cost of the calls into their entry points.
"""
import re
import sys

# The libraries' entry points whose inclusive cost is "the libraries' own work".
LIBRARIES = ("b2World::Step(", "dtCrowd::update(", "dtTileCache::update(")


def read(path, is_step):
    """Event names, their totals, the calls of the step function, the libraries' inclusive cost."""
    names, events, total, libs, steps = {}, [], [], [], 0
    callee, cost_follows = None, False
    with open(path) as f:
        for line in f:
            m = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
            if m:
                if m.group(3):
                    names[m.group(2)] = m.group(3).strip()
                callee = names.get(m.group(2)) if m.group(1) == "cfn" else None
                continue
            if cost_follows:  # the line after calls= holds the call's inclusive cost
                cost_follows = False
                if callee and callee.startswith(LIBRARIES):
                    for i, v in enumerate(line.split()[1:]):
                        libs[i] += int(v)
            elif line.startswith("events:"):
                events = line.split()[1:]
                libs = [0] * len(events)
            elif line.startswith("calls="):
                if callee and is_step(callee):
                    steps += int(line.split()[0][len("calls="):])
                cost_follows = True
            elif line.startswith("totals:"):
                total = [int(v) for v in line.split()[1:]]
    total += [0] * (len(events) - len(total))
    return events, total, steps, libs


def columns(events, values):
    """Instructions; with the simulation also first-level misses and mispredicted branches."""
    get = dict(zip(events, values)).get
    cells = [get("Ir", 0)]
    if "I1mr" in events:
        cells += [get("I1mr") + get("D1mr") + get("D1mw"), get("Bcm") + get("Bim")]
    return cells


def row(label, path, is_step, per=1):
    events, total, steps, libs = read(path, is_step)
    if not steps:
        print(f"{label:<14} no steps counted (see {path[:-4]}.log)")
        return None, False
    whole, own = columns(events, total), columns(events, libs)
    cells = [f"{w / steps / per:>12,.0f} {o / steps / per:>10,.0f} {(w - o) / steps / per:>10,.0f}"
             for w, o in zip(whole, own)]
    print(f"{label:<14} " + "   ".join(cells) + f"   ({steps:,} steps)")
    return whole[0] / steps, len(whole) > 1


def main(out):
    starts = lambda prefix: (lambda name: name.startswith(prefix))
    tick, step = starts("vorx::Engine::Tick("), starts("vorx::Engine::Step(")
    with open(f"{out}/classic.out") as f:
        simulated = any(line.startswith("events:") and "I1mr" in line for line in f)
    groups = ["instructions"] + (["L1 misses", "mispredicts"] if simulated else [])
    print(f"{'per step':<14} " +
          "   ".join(f"{g:>12} {'libraries':>10} {'the rest':>10}" for g in groups))
    classic, _ = row("Classic tick", f"{out}/classic.out", tick)
    floor, _ = row("Floor step", f"{out}/floor.out", lambda name: "Floor::Step(" in name)
    row("Bots 8", f"{out}/bots8.out", step)
    row("Bots 200", f"{out}/bots200.out", step)
    row("  per bot, 8", f"{out}/bots8.out", step, 8)
    row("  per bot, 200", f"{out}/bots200.out", step, 200)
    if classic and floor:
        print(f"Classic tick / floor step, in instructions: {classic / floor:.3f}")
    print(f"callgrind files: {out}")


if __name__ == "__main__":
    main(sys.argv[1])
