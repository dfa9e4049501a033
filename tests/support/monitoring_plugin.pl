#!/usr/bin/perl
# The monitoring-plugins' own Perl library as a judge of twqueuestat's
# checks: reads lines "range<TAB>RANGE<TAB>VALUE" and
# "perfdata<TAB>PERFORMANCE DATA", and answers each with a line:
# "alert", "ok" or "invalid" for a range; "label=value uom,..." for the
# performance data, as Monitoring::Plugin::Performance parses it.
use strict;
use warnings;
use Monitoring::Plugin::Performance;
use Monitoring::Plugin::Range;

$| = 1;
local $SIG{__WARN__} = sub {};  # an invalid range is carped about; the answer says it
while (my $line = <STDIN>) {
  chomp $line;
  my ($kind, $text, $value) = split /\t/, $line, 3;
  if ($kind eq 'range') {
    my $range = Monitoring::Plugin::Range->parse_range_string($text);
    print defined $range ? ($range->check_range($value) ? "alert\n" : "ok\n") : "invalid\n";
  } elsif ($kind eq 'perfdata') {
    my @data = Monitoring::Plugin::Performance->parse_perfstring($text);
    print join(",", map { $_->label . "=" . $_->value . $_->uom } @data), "\n";
  }
}
