"""The parts of the benchmark driver bench/bench.py."""
