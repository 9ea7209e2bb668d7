#!/usr/bin/perl
# Writes to standard output the file named first with 200 planted edits (inserts, deletes and changes
# of 1 to 4,096 bytes, at least 1 MiB apart) and one inserted block of 16 MiB; or, with "stretch",
# with every byte of a 1 MiB stretch changed.
use strict;
my ($path, $what) = @ARGV;
open(my $in, '<:raw', $path) or die "$path: $!";
binmode STDOUT;
my $size = -s $path;
srand(25);
sub randomBytes { my $n = shift; return join('', map { chr(int(rand(256))) } 1 .. $n); }
sub copy { my $n = shift; my $buf; while ($n > 0) { my $k = $n < (1 << 20) ? $n : (1 << 20);
    read($in, $buf, $k) == $k or die "short read"; print $buf; $n -= $k; } }
if (($what // '') eq 'stretch') {
    my $at = $size >> 1;
    copy($at);
    my $buf; read($in, $buf, 1 << 20);
    $buf ^= join('', map { chr(1 + int(rand(255))) } 1 .. (1 << 20));
    print $buf;
    copy($size - $at - (1 << 20));
    exit 0;
}
my $step = int($size / 201);
my $done = 0;
for my $e (1 .. 200) {
    my $at = $e * $step;
    copy($at - $done);
    $done = $at;
    my $n = 1 + int(rand(4096));
    my $kind = $e % 3;
    if ($kind == 0) { print randomBytes($n); }
    elsif ($kind == 1) { my $buf; read($in, $buf, $n); $done += $n; }
    else { my $buf; read($in, $buf, $n); $done += $n; $buf ^= join('', map { chr(1 + int(rand(255))) } 1 .. $n); print $buf; }
    if ($e == 100) { print randomBytes(16 << 20); }
}
copy($size - $done);
