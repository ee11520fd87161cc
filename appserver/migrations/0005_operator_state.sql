-- What the operators' administration keeps. An operator may be disabled: he cannot log in and
-- his sessions end. Repeated failed logins lock him out until DTBLOQUEIO (a stamp), a lock that
-- every server instance on the database sees and that a new password lifts. Operators existing
-- before this version stay enabled and unlocked.

ALTER TABLE OPERADOR ADD COLUMN IDATIVO CHAR(1) NOT NULL DEFAULT 'S';
ALTER TABLE OPERADOR ADD COLUMN DTBLOQUEIO BIGINT;

-- Every change the administration command made to an operator, written in the same transaction
-- as the change; never a password. Only ever added to.
CREATE TABLE HISTOPERADOR (
    CDOPERADOR VARCHAR(12) NOT NULL,
    DTALTERACAO BIGINT NOT NULL,  -- the command's clock, a stamp
    CDUSUARIOSIS VARCHAR(80) NOT NULL,  -- the system user who ran the command
    DSALTERACAO VARCHAR(200) NOT NULL);

CREATE INDEX IX_HISTOPERADOR_OPERADOR ON HISTOPERADOR (CDOPERADOR);
