// The example programs of examples/, bundled into the page: every one of them
// (the page's tests check the list against the folder).
import countdown from '../../examples/countdown.s';
import forwarding from '../../examples/forwarding.s';
import loaduse from '../../examples/loaduse.s';
import matrixcols from '../../examples/matrixcols.s';
import matrixrows from '../../examples/matrixrows.s';
import strcopy from '../../examples/strcopy.s';
import subroutine from '../../examples/subroutine.s';
import sumstall from '../../examples/sumstall.s';

export const EXAMPLES: Record<string, string> = {
  'forwarding.s': forwarding,
  'loaduse.s': loaduse,
  'strcopy.s': strcopy,
  'countdown.s': countdown,
  'subroutine.s': subroutine,
  'sumstall.s': sumstall,
  'matrixrows.s': matrixrows,
  'matrixcols.s': matrixcols,
};
